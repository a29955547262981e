// PC colour text memory: a grid of cells (CP437 code, attribute byte) and the
// hardware cursor. Rows and columns count from 1.
#pragma once
#include <array>
#include <cstdint>

namespace machine {

struct Cell {
  std::uint8_t code = ' ';
  std::uint8_t attr = 0x07;
  friend bool operator==(const Cell&, const Cell&) = default;
};

// An operation on whole rows, recorded for the display: it can repeat a
// scroll on its own screen, and clear beside a blanked row where it is
// wider or taller than the text screen.
struct ScreenOp {
  enum class Kind : std::uint8_t {
    kScroll,  // rows first..last moved up by count; count rows of `blank` came in
    kBlank,   // every cell of rows first..last became `blank`
    kLost,    // too many operations between two takes: what happened is unknown
  };
  Kind kind = Kind::kLost;
  int first = 0;
  int last = 0;
  int count = 0;
  Cell blank;
  friend bool operator==(const ScreenOp&, const ScreenOp&) = default;
};

// The operations since the display last took them, oldest first.
struct ScreenOps {
  static constexpr int kMax = 32;
  std::array<ScreenOp, kMax> ops{};
  int size = 0;
  const ScreenOp* begin() const { return ops.data(); }
  const ScreenOp* end() const { return ops.data() + size; }
};

enum class CursorShape : std::uint8_t {
  kUnderline,  // bottom scan lines of the cell
  kHalfBlock,  // lower half of the cell
};

class TextScreen {
 public:
  static constexpr int kMaxCols = 80;
  static constexpr int kMaxRows = 50;

  TextScreen() { Reset(80, 25); }

  // Sets the mode's size; every cell becomes unwritten.
  void Reset(int cols, int rows);

  int cols() const { return cols_; }
  int rows() const { return rows_; }

  Cell at(int row, int col) const { return cells_[Index(row, col)]; }
  // True once the program has stored into the cell. Cells never written
  // show whatever the display held before the program started.
  bool written(int row, int col) const { return written_[Index(row, col)]; }

  void Put(int row, int col, Cell c);
  // Every cell of rows first..last (inclusive) becomes `blank`; recorded.
  void FillRows(int first, int last, Cell blank);
  // Rows first..last move up by one; row last becomes `blank`; recorded, so
  // the display can scroll too instead of drawing every row again.
  void ScrollUp(int first, int last, Cell blank);

  // Hardware cursor.
  int cursor_row() const { return cursor_row_; }
  int cursor_col() const { return cursor_col_; }
  bool cursor_visible() const { return cursor_visible_; }
  CursorShape cursor_shape() const { return cursor_shape_; }
  void SetCursor(int row, int col) {
    cursor_row_ = row;
    cursor_col_ = col;
  }
  void SetCursorVisible(bool on) { cursor_visible_ = on; }
  void SetCursorShape(CursorShape s) { cursor_shape_ = s; }

  // Hands the recorded row operations to the display and forgets them.
  ScreenOps TakeOps();
  const ScreenOps& ops() const { return ops_; }

 private:
  int Index(int row, int col) const { return (row - 1) * kMaxCols + (col - 1); }
  void Record(const ScreenOp& op);

  int cols_ = 80;
  int rows_ = 25;
  std::array<Cell, kMaxCols * kMaxRows> cells_{};
  std::array<bool, kMaxCols * kMaxRows> written_{};
  ScreenOps ops_;
  int cursor_row_ = 1;
  int cursor_col_ = 1;
  bool cursor_visible_ = false;
  CursorShape cursor_shape_ = CursorShape::kUnderline;
};

}  // namespace machine
