// The console's key events as PC keys. A key-down event carries the
// virtual-key code, the character it types (UTF-16) and the control-key
// state; the PC key is the one the BIOS would have stored, or the special
// key it handles itself:
//  - Pause is the pause key, Ctrl+Pause (VK_CANCEL) and Ctrl+ScrollLock are
//    Ctrl+Break, Ctrl+NumLock is the pause key, PrtSc is PrtSc (Ctrl+PrtSc
//    switches printer echo) where the system lets the key through;
//  - the fallbacks of terminals that send none of these: Ctrl+S is the
//    pause key, Ctrl+P is Ctrl+PrtSc; Ctrl+C is the Ctrl+C key;
//  - AltGr (right Alt, or Ctrl with Alt) with a character types it.
#pragma once
#include <cstdint>

#include "machine/keyboard.h"

namespace machine::windows {

struct ConsoleKey {
  std::uint16_t vk = 0;     // virtual-key code
  char16_t ch = 0;          // the character typed, 0 for none
  std::uint32_t state = 0;  // dwControlKeyState
};

// Control-key state bits, as the console reports them.
namespace key_state {
inline constexpr std::uint32_t kRightAlt = 0x0001;
inline constexpr std::uint32_t kLeftAlt = 0x0002;
inline constexpr std::uint32_t kRightCtrl = 0x0004;
inline constexpr std::uint32_t kLeftCtrl = 0x0008;
inline constexpr std::uint32_t kShift = 0x0010;
inline constexpr std::uint32_t kEnhanced = 0x0100;
}  // namespace key_state

// The PC key for a key-down event; false for a key the PC buffers nothing
// for and handles not (a shift or lock key alone, a half of a surrogate
// pair).
bool StrokeForKey(const ConsoleKey& key, KeyStroke& out);

}  // namespace machine::windows
