/*
 * Stores cells with their written marks, and keeps running counts of blanked rows and scrolls from
 * which a display can tell what moved.
 */
#include "machine/text_screen.h"

namespace machine {

void TextScreen::Reset(int cols, int rows) {
  cols_ = cols;
  rows_ = rows;
  cells_.fill(Cell{});
  written_.fill(false);
  cursor_row_ = 1;
  cursor_col_ = 1;
}

void TextScreen::Put(int row, int col, Cell c) {
  const int i = Index(row, col);
  cells_[i] = c;
  written_[i] = true;
}

void TextScreen::FillRows(int first, int last, Cell blank) {
  for (int r = first; r <= last; ++r) {
    for (int c = 1; c <= cols_; ++c) {
      cells_[Index(r, c)] = blank;
      written_[Index(r, c)] = true;
    }
    ++row_blankings_[r - 1];
  }
}

void TextScreen::ScrollUp(int first, int last, Cell blank) {
  for (int r = first; r < last; ++r) {
    for (int c = 1; c <= cols_; ++c) {
      cells_[Index(r, c)] = cells_[Index(r + 1, c)];
      written_[Index(r, c)] = written_[Index(r + 1, c)];
    }
  }
  FillRows(last, last, blank);
  ++scrolls_;
  // Only a scroll of the same rows extends the run: rows 1 to 25 twice, then 2 to 25 once, add 3
  // to scrolls_ but leave scroll_run_ at 1.
  if (first == scroll_first_ && last == scroll_last_) {
    ++scroll_run_;
  } else {
    scroll_first_ = first;
    scroll_last_ = last;
    scroll_run_ = 1;
  }
}

}  // namespace machine
