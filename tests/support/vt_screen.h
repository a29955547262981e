// A real terminal emulator (libvterm) that test output is fed into, so tests
// read back what a user would see: characters, colours, blink, cursor.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

struct VTerm;
struct VTermScreen;
struct VTermState;

namespace testing_support {

struct VtCell {
  char32_t ch = 0;  // 0: an empty cell
  bool blink = false;
  bool bold = false;
  int fg = -1;  // DOS colour 0..15, -1 default or not a DOS colour
  int bg = -1;
  bool fg_rgb = false;  // set through 24-bit SGR
};

class VtScreen {
 public:
  VtScreen(int rows, int cols);
  ~VtScreen();
  VtScreen(const VtScreen&) = delete;
  VtScreen& operator=(const VtScreen&) = delete;

  void Feed(std::string_view bytes);
  // What the terminal would answer to the queries fed so far.
  std::string TakeAnswers();
  void Resize(int rows, int cols);

  int rows() const { return rows_; }
  int cols() const { return cols_; }
  // Rows and columns from 1.
  VtCell Cell(int row, int col) const;
  // The row as UTF-8, empty cells as spaces, trailing spaces kept.
  std::string RowText(int row) const;
  int cursor_row() const;
  int cursor_col() const;
  bool cursor_visible() const { return cursor_visible_; }
  int cursor_shape() const { return cursor_shape_; }  // 1 block, 2 underline, 3 bar
  bool cursor_blink() const { return cursor_blink_; }
  bool alt_screen_entered() const { return alt_screen_entered_; }
  int bells() const { return bells_; }

 private:
  static int OnSetTermProp(int prop, void* val, void* user);
  static int OnBell(void* user);

  VTerm* vt_;
  VTermScreen* screen_;
  VTermState* state_;
  int rows_, cols_;
  bool cursor_visible_ = true;
  int cursor_shape_ = 1;
  bool cursor_blink_ = true;
  bool alt_screen_entered_ = false;
  int bells_ = 0;
};

std::string Utf8(char32_t c);
// The text without its trailing spaces, as a row is read by eye.
std::string Trimmed(std::string text);

}  // namespace testing_support
