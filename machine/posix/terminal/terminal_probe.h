// What a terminal can do, asked at start-up: the queries and the parsing of
// their answers out of the input stream.
#pragma once
#include <string>
#include <string_view>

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

// The first round, to every terminal but the Linux console: name, secondary
// attributes, synchronized output mode, cursor position, keyboard flags,
// then primary attributes as the sentinel every terminal answers. Each of
// them is swallowed by every terminal tried; none is a status string.
inline constexpr std::string_view kProbeQueries = "\x1b[>0q\x1b[>c\x1b[?2026$p\x1b[6n\x1b[?u\x1b[c";
// The Linux console's parser knows no private markers or intermediates: it
// gets only the cursor position and the sentinel.
inline constexpr std::string_view kLinuxConsoleQueries = "\x1b[6n\x1b[c";
// The second round, only where the cursor-style report is known to be
// answered: the style in force, then the sentinel.
inline constexpr std::string_view kCursorStyleQueries = "\x1bP$q q\x1b\\\x1b[c";

// The first round's queries for the terminal TERM names.
std::string_view FirstQueries(std::string_view term);

// Takes the answers out of `in` into `features`; bytes that are no answer
// (keys typed meanwhile) go to `typed`, replies nobody asked for are
// dropped. An incomplete sequence at the end stays in `in` for the next
// read.
void TakeProbeReplies(std::string& in, TerminalFeatures& features, std::string& typed);

// The environment the features are resolved in; null pointers are unset.
struct TerminalEnvironment {
  std::string_view term;
  const char* colorterm = nullptr;
  const char* no_color = nullptr;
  const char* overrides = nullptr;  // TARNWICK_TERMINAL_FEATURES
};

// After the first round: who the terminal is and what it can do. A known
// terminal's row, else its terminfo entry, else the blind defaults; then
// the keypad from terminfo, direct colour as UseDirectColour says, and the
// user's overrides last.
void ResolveFeatures(TerminalFeatures& features, const TerminalEnvironment& env);

}  // namespace machine::posix
