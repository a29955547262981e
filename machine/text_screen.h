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
  // Every cell of rows first..last (inclusive) becomes `blank`.
  void FillRows(int first, int last, Cell blank);
  // Rows first..last move up by one; row last becomes `blank`. The display
  // is told, so it can scroll too instead of drawing every row again.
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

  // Counts the times the whole row was blanked (cleared or scrolled in), so
  // a display larger than the screen can clear what lies beside it.
  std::uint32_t row_blankings(int row) const { return row_blankings_[row - 1]; }

  // Scrolls so far, a running count; the latest `scroll_run()` of them all
  // moved rows scroll_first()..scroll_last().
  std::uint32_t scrolls() const { return scrolls_; }
  std::uint32_t scroll_run() const { return scroll_run_; }
  int scroll_first() const { return scroll_first_; }
  int scroll_last() const { return scroll_last_; }

 private:
  int Index(int row, int col) const { return (row - 1) * kMaxCols + (col - 1); }

  int cols_ = 80;
  int rows_ = 25;
  std::array<Cell, kMaxCols * kMaxRows> cells_{};
  std::array<bool, kMaxCols * kMaxRows> written_{};
  std::array<std::uint32_t, kMaxRows> row_blankings_{};
  std::uint32_t scrolls_ = 0;
  std::uint32_t scroll_run_ = 0;
  int scroll_first_ = 0;
  int scroll_last_ = 0;
  int cursor_row_ = 1;
  int cursor_col_ = 1;
  bool cursor_visible_ = false;
  CursorShape cursor_shape_ = CursorShape::kUnderline;
};

}  // namespace machine
