#include "machine/host/terminal/terminal_capabilities.h"

#include <cstring>

namespace machine::host {
namespace {

struct Row {
  TerminalKind kind;
  std::string_view name;
  TerminalCapabilities caps;
};

// Each row as measured in the terminal named in its comment (a virtual X
// server, the program's own probe and a screenshot of test patterns); the
// Linux console row is taken from console_codes(4) and terminfo, not run.
// Columns: BCE, SGR 5 blinks, direct colour, DECSCUSR, DECRQSS " q" answered.
constexpr Row kRows[] = {
    // Nothing known: blanks written, SGR 5 as the terminal shows it, the 16
    // colours, DECSCUSR (every terminal tried swallows it), no status query.
    {TerminalKind::kUnknown, "unknown", {false, true, false, true, false}},
    // xterm 379 (TERM xterm and xterm-256color, COLORTERM unset): blink is
    // shown as bold; RGB 200,100,50 shown exactly; DECRQSS answered "2 q".
    {TerminalKind::kXterm, "xterm", {true, false, true, true, true}},
    // kitty 0.26.5: SGR 5 steady; DECRQSS answered "1 q".
    {TerminalKind::kKitty, "kitty", {true, false, true, true, true}},
    // Alacritty 0.11.0: SGR 5 steady; status strings swallowed, unanswered.
    {TerminalKind::kAlacritty, "alacritty", {true, false, true, true, false}},
    // GNU screen 4.9 inside xterm: erases leave the outer default colour,
    // RGB shown as grey, DECRQSS printed as text; DECSCUSR not passed on.
    {TerminalKind::kScreen, "screen", {false, false, false, false, false}},
    // tmux 3.3a inside xterm: RGB passed on exactly; DECRQSS swallowed,
    // unanswered; SGR 5 as the outer terminal shows it (steady in xterm).
    {TerminalKind::kTmux, "tmux", {true, false, true, true, false}},
    // The Linux console: bce in terminfo, SGR 5 in console_codes, 24-bit
    // colour mapped to 16, no DECSCUSR or status strings (its parser would
    // print their tails).
    {TerminalKind::kLinuxConsole, "linux", {true, true, false, false, false}},
};

bool StartsWith(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

bool EndsWith(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

const Row& RowOf(TerminalKind kind) {
  for (const Row& row : kRows) {
    if (row.kind == kind) return row;
  }
  return kRows[0];
}

}  // namespace

TerminalKind KindFromTerm(std::string_view term) {
  if (term == "xterm-kitty") return TerminalKind::kKitty;
  if (StartsWith(term, "alacritty")) return TerminalKind::kAlacritty;
  if (StartsWith(term, "tmux")) return TerminalKind::kTmux;
  if (StartsWith(term, "screen")) return TerminalKind::kScreen;
  if (term == "linux" || StartsWith(term, "linux-")) return TerminalKind::kLinuxConsole;
  if (term == "xterm" || StartsWith(term, "xterm-")) return TerminalKind::kXterm;
  return TerminalKind::kUnknown;
}

TerminalKind IdentifyTerminal(const TerminalIdentity& heard, std::string_view term) {
  if (StartsWith(heard.version, "XTerm(")) return TerminalKind::kXterm;
  if (StartsWith(heard.version, "kitty(")) return TerminalKind::kKitty;
  if (StartsWith(heard.version, "tmux ")) return TerminalKind::kTmux;
  if (!heard.version.empty()) return TerminalKind::kUnknown;  // named, but none of ours
  // Secondary attributes: screen and tmux answer with their letters 'S'
  // and 'T', kitty with 4000 as its version, Alacritty "0;version;1".
  switch (heard.da2_type) {
    case 83: return TerminalKind::kScreen;
    case 84: return TerminalKind::kTmux;
    case 1:
      if (heard.da2_version == 4000) return TerminalKind::kKitty;
      break;
    case 0:
      if (heard.da2_option == 1 && KindFromTerm(term) == TerminalKind::kAlacritty) {
        return TerminalKind::kAlacritty;
      }
      break;
    default: break;
  }
  const TerminalKind by_term = KindFromTerm(term);
  // Many terminals call themselves xterm in TERM; xterm itself answers 41.
  if (by_term == TerminalKind::kXterm && heard.da2_type != 41) return TerminalKind::kUnknown;
  if (heard.da2_type >= 0 && by_term != TerminalKind::kXterm &&
      by_term != TerminalKind::kLinuxConsole) {
    return TerminalKind::kUnknown;  // screen, tmux, kitty, Alacritty were matched above
  }
  return by_term;
}

const TerminalCapabilities& CapabilitiesOf(TerminalKind kind) { return RowOf(kind).caps; }

std::string_view NameOf(TerminalKind kind) { return RowOf(kind).name; }

bool UseDirectColour(TerminalKind kind, const char* colorterm, const char* no_color,
                     std::string_view term) {
  if (no_color && *no_color) return false;
  if (colorterm &&
      (std::strcmp(colorterm, "truecolor") == 0 || std::strcmp(colorterm, "24bit") == 0)) {
    return true;
  }
  if (EndsWith(term, "-direct")) return true;
  return CapabilitiesOf(kind).direct_colour;
}

}  // namespace machine::host
