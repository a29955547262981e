// What a terminal can do, asked at start-up: the queries, and the features
// resolved once their answers (read by terminal_replies) are in.
#pragma once
#include <string>
#include <string_view>

#include "machine/posix/terminal/terminal_features.h"

namespace machine::posix {

// The first round, to every terminal but the Linux console: name, secondary
// attributes, synchronized output mode, cursor position, keyboard flags,
// then primary attributes as the sentinel every terminal answers. Each of
// them is swallowed by every terminal tried; none is a status string.
inline constexpr std::string_view kProbeQueries = "\x1b[>0q\x1b[>c\x1b[?2026$p\x1b[6n\x1b[?u\x1b[c";
// The Linux console's parser knows no private markers or intermediates: it
// gets only the cursor position and the sentinel.
inline constexpr std::string_view kLinuxConsoleQueries = "\x1b[6n\x1b[c";
// The first round again, but the cursor position already heard (a second
// report would read as modified F3), for a terminal that answered the
// console's round as another terminal.
inline constexpr std::string_view kFollowUpQueries = "\x1b[>0q\x1b[>c\x1b[?2026$p\x1b[?u\x1b[c";
// The second round, only where the cursor-style report is known to be
// answered: the style in force, then the sentinel.
inline constexpr std::string_view kCursorStyleQueries = "\x1bP$q q\x1b\\\x1b[c";

// The first round's queries for the terminal TERM names.
std::string_view FirstQueries(std::string_view term);

// After the first round, what is still to be asked: a terminal TERM calls
// the Linux console that answered another terminal's attributes is asked
// who it is (xterm started under TERM=linux); nothing otherwise.
std::string_view FollowUpQueries(const TerminalFeatures& features, std::string_view term);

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
