// What a terminal can do, asked at start-up: the queries and the parsing of
// their answers out of the input stream.
#pragma once
#include <string>
#include <string_view>

namespace machine::host {

struct TerminalFeatures {
  bool answered = false;             // the probe's sentinel (DA1) came back
  bool synchronized_output = false;  // mode 2026
  bool kitty_keyboard = false;       // answered the keyboard-flags query
  int kitty_flags = 0;
  int cursor_style = 0;  // DECSCUSR style in force at start-up, 0 unknown
  int cursor_row = 0;    // cursor at start-up, 0 unknown
  int cursor_col = 0;
  bool truecolor = false;  // COLORTERM says 24-bit colour
};

// Synchronized output mode, cursor style, cursor position, keyboard flags,
// then primary attributes as the sentinel every terminal answers.
inline constexpr std::string_view kProbeQueries = "\x1b[?2026$p\x1bP$q q\x1b\\\x1b[6n\x1b[?u\x1b[c";

// Takes the answers out of `in` into `features`; bytes that are no answer
// (keys typed meanwhile) go to `typed`. An incomplete sequence at the end
// stays in `in` for the next read.
void TakeProbeReplies(std::string& in, TerminalFeatures& features, std::string& typed);

}  // namespace machine::host
