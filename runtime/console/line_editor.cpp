/*
 * Edits one line of text key by key and, with echo on, keeps its picture on the screen in step.
 * Typed characters gather in a type-ahead group, which goes into the line before any other key
 * acts on it. Changes to the text are shown by Redraw and cursor moves by PlaceCursor; both count
 * cells from the anchor, whose row goes down as the screen scrolls. The owner calls
 * CommitTypeAhead when no key waits, or the last characters typed stay out of the line.
 */
#include "runtime/console/line_editor.h"

#include <algorithm>

#include "runtime/console/line_keys.h"
#include "runtime/console/text_console.h"

namespace tarnwick {
namespace {

bool IsWordChar(char ch) {
  return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9');
}

}  // namespace

LineEditor::LineEditor(bool echo) : echo_(echo) {
  if (!echo_) return;
  cols_ = ScreenCols();
  anchor_row_ = CursorRow();
  // The clamp keeps the anchor inside the row, which the position arithmetic below relies on.
  anchor_col_ = std::clamp(CursorCol(), 1, cols_);
}

LineEditor::Result LineEditor::Press(machine::KeyCode key) {
  const LineAction action = ActionOf(key);
  if (action == LineAction::kType) {
    Type(static_cast<char>(machine::AsciiOf(key)));
    return Result::kEditing;
  }
  // Every other key acts on the line with the characters typed before it.
  CommitTypeAhead();
  if (EndsInsertMode(action)) insert_ = false;
  const std::size_t len = line_.size();
  switch (action) {
    case LineAction::kAccept: return Result::kAccepted;
    case LineAction::kBackspace:
      if (cursor_ > 0) {
        line_.erase(--cursor_, 1);
        Redraw(cursor_);
      } else if (len > 0) {
        // At the start of the line Backspace removes the first character: "abc" becomes "bc".
        line_.erase(0, 1);
        Redraw(0);
      }
      break;
    case LineAction::kDelete:
      if (cursor_ < len) {
        line_.erase(cursor_, 1);
        Redraw(cursor_);
      }
      break;
    case LineAction::kLeft:
      if (cursor_ > 0) --cursor_;
      PlaceCursor();
      break;
    case LineAction::kRight:
      if (cursor_ < len) {
        ++cursor_;
        PlaceCursor();
      } else {
        // At the end of the line the key types a space, which is held back like any typed
        // character.
        Type(' ');
      }
      break;
    case LineAction::kHome:
      cursor_ = 0;
      PlaceCursor();
      break;
    case LineAction::kEnd:
      cursor_ = len;
      PlaceCursor();
      break;
    // Skips back over separators, then over the word: in "ab, cd" the cursor goes from 6 to 4,
    // then to 0.
    case LineAction::kWordLeft: {
      std::size_t i = cursor_;
      while (i > 0 && !IsWordChar(line_[i - 1])) --i;
      while (i > 0 && IsWordChar(line_[i - 1])) --i;
      cursor_ = i;
      PlaceCursor();
      break;
    }
    // Skips the rest of the word, then the separators: in "ab, cd" the cursor goes from 0 to 4.
    case LineAction::kWordRight: {
      std::size_t i = cursor_;
      while (i < len && IsWordChar(line_[i])) ++i;
      while (i < len && !IsWordChar(line_[i])) ++i;
      cursor_ = i;
      PlaceCursor();
      break;
    }
    case LineAction::kDeleteToEnd:
      if (cursor_ < len) {
        line_.resize(cursor_);
        Redraw(cursor_);
      }
      break;
    case LineAction::kErase:
      line_.clear();
      cursor_ = 0;
      Redraw(0);
      break;
    case LineAction::kToggleInsert: insert_ = !insert_; break;
    case LineAction::kTab:
      // Fills up to the next multiple of 8, counted in the line and not in screen columns: 3
      // spaces from position 5, 8 from position 8.
      for (std::size_t n = 8 - cursor_ % 8; n > 0; --n) Type(' ');
      break;
    case LineAction::kBreak:
      cursor_ = len;
      PlaceCursor();
      return Result::kBreak;
    case LineAction::kBeep: Beep(); break;
    case LineAction::kNothingInsertOff:
    case LineAction::kNothing:
    case LineAction::kType: break;
  }
  return Result::kEditing;
}

void LineEditor::Type(char ch) {
  if (type_ahead_.size() == kTypeAheadSize) CommitTypeAhead();
  type_ahead_ += ch;
}

void LineEditor::CommitTypeAhead() {
  if (type_ahead_.empty()) return;
  const std::size_t n = type_ahead_.size();
  const std::size_t len = line_.size();
  // Overwriting lengthens the line only past its end: with len 10, cursor 8 and 4 characters it
  // becomes 12, while inserting makes it 14.
  const std::size_t new_len = insert_ ? len + n : std::max(len, cursor_ + n);
  if (new_len > kMaxLength) {
    // A group that does not fit is dropped whole; no part of it enters the line.
    type_ahead_.clear();
    Beep();
    return;
  }
  if (insert_) {
    line_.insert(cursor_, type_ahead_);
  } else {
    // Only the characters up to the end can be replaced: in that example 2 give way to 4.
    line_.replace(cursor_, std::min(n, len - cursor_), type_ahead_);
  }
  const std::size_t from = cursor_;
  cursor_ += n;
  type_ahead_.clear();
  Redraw(from);
}

void LineEditor::Abandon() {
  type_ahead_.clear();
  cursor_ = drawn_;
  PlaceCursor();
}

LineEditor::Pos LineEditor::WritePos(std::size_t i) const {
  // With 80 columns and the anchor in column 71, cell 10 gives p = 80: the cursor waits at column
  // 81 of the anchor's row, while CellPos gives column 1 of the next. Cell 0 is left out because
  // no earlier cell of the line has filled a row.
  const int p = anchor_col_ - 1 + static_cast<int>(i);
  if (i > 0 && p % cols_ == 0) return Pos{anchor_row_ + p / cols_ - 1, cols_ + 1};
  return Pos{anchor_row_ + p / cols_, p % cols_ + 1};
}

LineEditor::Pos LineEditor::CellPos(std::size_t i) const {
  const int p = anchor_col_ - 1 + static_cast<int>(i);
  return Pos{anchor_row_ + p / cols_, p % cols_ + 1};
}

void LineEditor::Redraw(std::size_t from) {
  if (!echo_) return;
  const std::size_t len = line_.size();
  const std::size_t to = std::max(len, drawn_);
  if (from < to) {
    const Pos start = WritePos(from);
    SetCursorPosition(std::max(start.row, 1), start.col);
    std::string cells = line_.substr(std::min(from, len));
    // Blanks wipe what a shortened line leaves behind: with 10 characters drawn, 7 left and from
    // 5, two characters and 3 blanks are written.
    if (drawn_ > len) cells.append(drawn_ - std::max(from, len), ' ');
    WriteTextOnScreen(cells);
    // Running past the last row scrolled the screen, and the line with it.
    anchor_row_ -= WritePos(to).row - CursorRow();
  }
  drawn_ = len;
  PlaceCursor();
}

void LineEditor::PlaceCursor() {
  if (!echo_) return;
  Pos p = CellPos(cursor_);
  const int last = ScreenRows() - 1;
  if (p.row > last) {
    // The cell after a line that fills the last row of the text viewport:
    // the viewport scrolls to make room for it.
    for (int n = p.row - last; n > 0; --n) {
      SetCursorPosition(last, 1);
      EndLineOnScreen();
      --anchor_row_;
    }
    p = CellPos(cursor_);
  }
  // After scrolling, the anchor's row can fall below 1, so the row is held at the top of the
  // screen.
  SetCursorPosition(std::max(p.row, 1), p.col);
}

}  // namespace tarnwick
