/*
 * Keeps the cell grid and a short log of whole-row changes for the display. Put stores single
 * cells without logging, while FillRows and ScrollUp change the grid and then pass an operation to
 * Record, which merges or appends it. TakeOps hands the log over and empties it.
 */
#include "machine/pc/text_screen.h"

#include <algorithm>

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
  }
  Record(ScreenOp{ScreenOp::Kind::kBlank, first, last, 0, blank});
}

void TextScreen::ScrollUp(int first, int last, Cell blank) {
  // Top down, so each row is read before it is overwritten; the written flags travel with their
  // cells.
  for (int r = first; r < last; ++r) {
    for (int c = 1; c <= cols_; ++c) {
      cells_[Index(r, c)] = cells_[Index(r + 1, c)];
      written_[Index(r, c)] = written_[Index(r + 1, c)];
    }
  }
  for (int c = 1; c <= cols_; ++c) {
    cells_[Index(last, c)] = blank;
    written_[Index(last, c)] = true;
  }
  Record(ScreenOp{ScreenOp::Kind::kScroll, first, last, 1, blank});
}

// Repeats merge: scrolls of one region by one blank add up, and a blank
// of the rows next to the last blank widens it.
void TextScreen::Record(const ScreenOp& op) {
  if (ops_.size > 0) {
    ScreenOp& prev = ops_.ops[ops_.size - 1];
    if (prev.kind == ScreenOp::Kind::kLost) return;
    if (op.kind == ScreenOp::Kind::kScroll && prev.kind == op.kind && prev.first == op.first &&
        prev.last == op.last && prev.blank == op.blank) {
      prev.count += op.count;
      return;
    }
    // Blanks of rows 3..5 and then 6..8 merge into 3..8; 7..8 after 3..5 stays separate, as
    // merging would claim row 6.
    if (op.kind == ScreenOp::Kind::kBlank && prev.kind == op.kind && prev.blank == op.blank &&
        op.first <= prev.last + 1 && op.last >= prev.first - 1) {
      prev.first = std::min(prev.first, op.first);
      prev.last = std::max(prev.last, op.last);
      return;
    }
  }
  // The last slot is kept for kLost: 31 operations fit, and later ones are dropped until TakeOps.
  if (ops_.size == ScreenOps::kMax - 1) {
    ops_.ops[ops_.size++] = ScreenOp{};  // the display has to assume the worst
    return;
  }
  ops_.ops[ops_.size++] = op;
}

ScreenOps TextScreen::TakeOps() {
  const ScreenOps taken = ops_;
  ops_.size = 0;
  return taken;
}

}  // namespace machine
