// What the terminal can do and said at start-up: the probe's answers, and
// what was resolved from them and the environment.
#pragma once
#include <string>

#include "machine/posix/terminal/terminal_capabilities.h"

namespace machine::posix {

struct TerminalFeatures {
  int sentinels = 0;                 // primary attributes (DA1) answers heard
  int sentinels_asked = 0;           // primary attributes queries sent
  bool answered = false;             // the first round's sentinel came back
  bool synchronized_output = false;  // mode 2026
  bool kitty_keyboard = false;       // answered the keyboard-flags query
  int kitty_flags = 0;
  int cursor_style = 0;  // DECSCUSR style in force at start-up, 0 unknown
  int cursor_row = 0;    // cursor at start-up, 0 unknown
  int cursor_col = 0;
  std::string version;  // XTVERSION's text, empty when none came
  int da2_type = -1;    // secondary attributes, -1 when none came
  int da2_version = -1;
  int da2_option = -1;
  std::string da1;  // the first primary attributes' parameters ("?6")

  // Resolved once the probe is over.
  TerminalKind kind = TerminalKind::kUnknown;
  TerminalCapabilities caps;
  bool truecolor = false;  // direct colour in use
  std::string keypad_on;   // keypad transmit on and off, empty where not used
  std::string keypad_off;
};

}  // namespace machine::posix
