// What each PC key does while a line is edited.
#pragma once
#include <cstdint>

#include "machine/keyboard.h"

namespace tarnwick {

enum class LineAction : std::uint8_t {
  kType,              // the key's character goes into the line
  kAccept,            // Enter, Ctrl+M
  kBackspace,         // Backspace, Ctrl+H
  kDelete,            // Del
  kLeft,              // Left, Ctrl+]
  kRight,             // Right, Ctrl+backslash
  kHome,              // Home, Ctrl+K
  kEnd,               // End, Ctrl+N
  kWordLeft,          // Ctrl+Left, Ctrl+B
  kWordRight,         // Ctrl+Right, Ctrl+F
  kDeleteToEnd,       // Ctrl+End, Ctrl+E
  kErase,             // Esc, Ctrl+U
  kToggleInsert,      // Ins, Ctrl+R
  kTab,               // Tab, Ctrl+I
  kBreak,             // Ctrl+C
  kNothingInsertOff,  // Ctrl+Enter, Ctrl+J: nothing, but insert mode ends
  kNothing,           // Ctrl+T; keys without a meaning
  kBeep,
};

LineAction ActionOf(machine::KeyCode key);

// True for the keys that switch insert mode off before they act.
bool EndsInsertMode(LineAction action);

}  // namespace tarnwick
