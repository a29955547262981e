// The line being edited: the edit buffer, its cursor and mode, the
// type-ahead group, and its picture on the screen from the anchor (the cell
// where editing began) on.
#pragma once
#include <cstddef>
#include <string>

#include "machine/keyboard.h"

namespace tarnwick {

class LineEditor {
 public:
  static constexpr std::size_t kMaxLength = 255;
  // Characters typed while more keys wait are held back, up to this many,
  // and go into the line together.
  static constexpr std::size_t kTypeAheadSize = 16;

  enum class Result { kEditing, kAccepted, kBreak };

  // echo: the line is shown on the screen from the console's cursor on.
  explicit LineEditor(bool echo);

  // Acts on one key. kAccepted: Enter; kBreak: Ctrl+C, the cursor moved to
  // the end of the line first.
  Result Press(machine::KeyCode key);
  // No key is waiting: the type-ahead group goes into the line.
  void CommitTypeAhead();
  // The line is given up half done: the characters held back are dropped,
  // nothing is redrawn, and the console's cursor goes to the cell after the
  // line as it is shown, so what is written next follows the whole line.
  void Abandon();

  const std::string& line() const { return line_; }
  std::size_t cursor() const { return cursor_; }
  bool insert_mode() const { return insert_; }

 private:
  struct Pos {
    int row, col;
  };

  void Type(char ch);
  void Redraw(std::size_t from);
  void PlaceCursor();
  // Where the console's cursor stands before cell i is written (the pending
  // wrap of the row above when cell i starts a row), and the cell itself.
  Pos WritePos(std::size_t i) const;
  Pos CellPos(std::size_t i) const;

  bool echo_;
  std::string line_;
  std::size_t cursor_ = 0;
  bool insert_ = false;
  std::string type_ahead_;
  std::size_t drawn_ = 0;  // characters of the line shown on the screen
  int anchor_row_ = 1;
  int anchor_col_ = 1;
  int cols_ = 80;
};

}  // namespace tarnwick
