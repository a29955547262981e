#include "machine/posix/terminal/terminal_capabilities.h"

#include <curses.h>
#include <term.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

namespace machine::posix {
namespace {

struct Row {
  TerminalKind kind = TerminalKind::kUnknown;
  std::string_view version = {};  // how its XTVERSION answer starts; empty: none
  std::string_view term = {};     // its TERM, alone or before '-' or '.'; empty: none
  int da2 = -1;                   // a first secondary-attributes parameter of its own
  TerminalCapabilities features = {};
};

// Each terminal: how it names itself, and its features as measured in the
// terminal named in its comment (the program's own probe and screenshots of
// test patterns; the Linux console in a QEMU guest). Synchronized output and
// the kitty keyboard protocol are also taken where the terminal answers for
// them in the probe.
constexpr Row kRows[] = {
    // Nothing known: blanks written, the blink drawn by the program (SGR 5
    // shows steady or as a grey background on zutty, PuTTY, libvterm in
    // Neovim, Vim and Emacs vterm, Eterm, kmscon), the 16 colours, DECSCUSR
    // (every terminal tried swallows it), no status query.
    {.kind = TerminalKind::kUnknown, .features = {.self_blink = true, .cursor_styles = true}},
    // xterm 379: blink shown as bold; RGB shown exactly; DECRQSS answered.
    {.kind = TerminalKind::kXterm,
     .version = "XTerm(",
     .term = "xterm",
     .features = {.background_colour_erase = true,
                  .self_blink = true,
                  .direct_colour = true,
                  .cursor_styles = true,
                  .cursor_style_report = true}},
    // kitty 0.26.5: SGR 5 steady; DECRQSS answered.
    {.kind = TerminalKind::kKitty,
     .version = "kitty(",
     .term = "xterm-kitty",
     .features = {.background_colour_erase = true,
                  .self_blink = true,
                  .direct_colour = true,
                  .cursor_styles = true,
                  .cursor_style_report = true}},
    // Alacritty 0.11.0: SGR 5 steady; status strings swallowed, unanswered.
    {.kind = TerminalKind::kAlacritty,
     .term = "alacritty",
     .features = {.background_colour_erase = true,
                  .self_blink = true,
                  .direct_colour = true,
                  .cursor_styles = true}},
    // GNU screen 4.9 inside xterm: erases leave the outer default colour,
    // RGB shown as grey, DECRQSS printed as text; DECSCUSR not passed on.
    {.kind = TerminalKind::kScreen, .term = "screen", .da2 = 83, .features = {.self_blink = true}},
    // tmux 3.3a inside xterm: RGB passed on exactly; DECRQSS swallowed;
    // SGR 5 as the outer terminal shows it (steady in xterm).
    {.kind = TerminalKind::kTmux,
     .version = "tmux ",
     .term = "tmux",
     .da2 = 84,
     .features = {.background_colour_erase = true,
                  .self_blink = true,
                  .direct_colour = true,
                  .cursor_styles = true}},
    // The Linux console: SGR 5 shown as a bright background, 24-bit colour
    // mapped to 16, no DECSCUSR or status strings (its parser would print
    // their tails).
    {.kind = TerminalKind::kLinuxConsole,
     .term = "linux",
     .features = {.background_colour_erase = true, .self_blink = true}},
    // VTE 0.70.6 (GNOME Terminal 3.46, xfce4-terminal 1.0.4): SGR 5 blinks;
    // RGB shown exactly; DECRQSS answered; mode 2026 answered as not there.
    {.kind = TerminalKind::kVte,
     .version = "VTE(",
     .da2 = 65,
     .features = {.background_colour_erase = true,
                  .blink = true,
                  .direct_colour = true,
                  .cursor_styles = true,
                  .cursor_style_report = true}},
    // Konsole 22.12.3: SGR 5 blinks; RGB shown exactly; DECRQSS unanswered.
    {.kind = TerminalKind::kKonsole,
     .version = "Konsole ",
     .features = {.background_colour_erase = true,
                  .blink = true,
                  .direct_colour = true,
                  .cursor_styles = true}},
    // rxvt-unicode 9.30: SGR 5 blinks only on the default background, on
    // an explicit one it shows steady; RGB shown exactly; DECRQSS unanswered;
    // in black on white no cursor is drawn on an explicit black cell.
    {.kind = TerminalKind::kRxvtUnicode,
     .term = "rxvt-unicode",
     .da2 = 85,
     .features = {.background_colour_erase = true,
                  .self_blink = true,
                  .direct_colour = true,
                  .cursor_on_default_background = true,
                  .cursor_styles = true}},
    // st 0.9: SGR 5 blinks; RGB shown exactly; answers DA1 alone. Its
    // Delete, Insert and Ctrl+End are the table's keys only in keypad mode.
    {.kind = TerminalKind::kSt,
     .term = "st",
     .features = {.background_colour_erase = true,
                  .blink = true,
                  .direct_colour = true,
                  .cursor_styles = true,
                  .keypad_transmit = true}},
    // mlterm 3.9.3: SGR 5 steady; RGB shown exactly, but an SGR of more
    // than 10 parameters is dropped whole; DECRQSS answered.
    {.kind = TerminalKind::kMlterm,
     .version = "mlterm(",
     .term = "mlterm",
     .da2 = 24,
     .features = {.background_colour_erase = true,
                  .self_blink = true,
                  .direct_colour = true,
                  .cursor_styles = true,
                  .cursor_style_report = true}},
    // foot 1.13.1 under sway: SGR 5 blinks on the default background only,
    // on black it shows steady; RGB shown exactly; DECRQSS answered; the
    // kitty keyboard protocol answered in the probe.
    {.kind = TerminalKind::kFoot,
     .version = "foot(",
     .term = "foot",
     .features = {.background_colour_erase = true,
                  .self_blink = true,
                  .direct_colour = true,
                  .cursor_styles = true,
                  .cursor_style_report = true}},
    // pterm 0.78 (PuTTY's terminal): SGR 5 on a grey #555555 cell; RGB
    // shown exactly; DECRQSS shown as text. In application cursor mode Ctrl
    // flips an arrow back to ESC [, so the mode is left off (see
    // ResolveFeatures).
    {.kind = TerminalKind::kPutty,
     .features = {.background_colour_erase = true,
                  .self_blink = true,
                  .direct_colour = true,
                  .cursor_styles = true,
                  .ctrl_flips_arrows = true}},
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

// The feature names the override takes, each with the field it sets.
struct FeatureName {
  std::string_view name;
  bool TerminalCapabilities::*field;
};
constexpr FeatureName kFeatureNames[] = {
    {"bce", &TerminalCapabilities::background_colour_erase},
    {"blink", &TerminalCapabilities::blink},
    {"self-blink", &TerminalCapabilities::self_blink},
    {"direct-colour", &TerminalCapabilities::direct_colour},
    {"eight-colours", &TerminalCapabilities::eight_colours},
    {"cursor-on-default", &TerminalCapabilities::cursor_on_default_background},
    {"cursor-styles", &TerminalCapabilities::cursor_styles},
    {"cursor-style-report", &TerminalCapabilities::cursor_style_report},
    {"sync", &TerminalCapabilities::synchronized_output},
    {"kitty-keys", &TerminalCapabilities::kitty_keyboard},
    {"keypad", &TerminalCapabilities::keypad_transmit},
    {"flipped-arrows", &TerminalCapabilities::ctrl_flips_arrows},
};

std::string_view Trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

bool Flag(const char* name) { return tigetflag(name) > 0; }

std::string StringCap(const char* name) {
  const char* s = tigetstr(name);
  // (char*)-1: the name is no string capability.
  if (s == nullptr || reinterpret_cast<std::intptr_t>(s) == -1) return {};
  return s;
}

}  // namespace

TerminalKind KindFromTerm(std::string_view term) {
  const Row* best = nullptr;
  for (const Row& row : kRows) {
    if (row.term.empty() || !StartsWith(term, row.term)) continue;
    const bool whole = term.size() == row.term.size() || term[row.term.size()] == '-' ||
                       term[row.term.size()] == '.';
    if (whole && (!best || row.term.size() > best->term.size())) best = &row;
  }
  return best ? best->kind : TerminalKind::kUnknown;
}

TerminalKind IdentifyTerminal(const TerminalIdentity& heard, std::string_view term) {
  for (const Row& row : kRows) {
    if (!row.version.empty() && StartsWith(heard.version, row.version)) return row.kind;
  }
  if (!heard.version.empty()) return TerminalKind::kUnknown;  // named, but none of ours
  for (const Row& row : kRows) {
    if (row.da2 >= 0 && row.da2 == heard.da2_type) return row.kind;
  }
  const TerminalKind by_term = KindFromTerm(term);
  // Secondary attributes shared with others: kitty answers 4000 as its
  // version, Konsole 115, Alacritty "0;version;1".
  if (heard.da2_type == 1 && heard.da2_version == 4000) return TerminalKind::kKitty;
  if (heard.da2_type == 1 && heard.da2_version == 115) return TerminalKind::kKonsole;
  if (heard.da2_type == 0 && heard.da2_version == 136) return TerminalKind::kPutty;
  if (heard.da2_type == 0 && heard.da2_option == 1 && by_term == TerminalKind::kAlacritty) {
    return TerminalKind::kAlacritty;
  }
  // Many terminals call themselves xterm in TERM; xterm itself answers 41.
  if (by_term == TerminalKind::kXterm && heard.da2_type != 41) return TerminalKind::kUnknown;
  // st and the Linux console answer no secondary attributes of their own.
  if (heard.da2_type >= 0 && by_term != TerminalKind::kXterm && by_term != TerminalKind::kSt &&
      by_term != TerminalKind::kLinuxConsole) {
    return TerminalKind::kUnknown;
  }
  return by_term;
}

const TerminalCapabilities& CapabilitiesOf(TerminalKind kind) { return RowOf(kind).features; }

// libtinfo reads every form of the database (hashed or directory, the
// user's own entries, extended capabilities such as Tc) as each terminal
// program on the system does.
std::optional<TerminfoEntry> ReadTerminfo(std::string_view term) {
  if (term.empty()) return std::nullopt;
  const std::string name(term);
  int status = 0;
  TERMINAL* const before = cur_term;
  if (setupterm(name.c_str(), STDERR_FILENO, &status) != OK || status != 1) {
    if (cur_term != before) del_curterm(cur_term);
    set_curterm(before);
    return std::nullopt;
  }
  TerminfoEntry entry;
  entry.bce = Flag("bce");
  entry.direct_colour =
      Flag("RGB") || Flag("Tc") || tigetnum("RGB") > 0 || !StringCap("RGB").empty();
  entry.cursor_styles = !StringCap("Ss").empty();
  entry.colours = tigetnum("colors");
  if (entry.colours < 0) entry.colours = -1;  // -2: no number capability
  entry.keypad_on = StringCap("smkx");
  entry.keypad_off = StringCap("rmkx");
  TERMINAL* const read = set_curterm(before);
  if (read != before) del_curterm(read);
  return entry;
}

void ApplyFeatureOverrides(std::string_view list, TerminalCapabilities& caps) {
  while (!list.empty()) {
    const std::size_t comma = list.find(',');
    std::string_view item = Trimmed(list.substr(0, comma));
    list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
    bool on = true;
    if (StartsWith(item, "-")) {
      item.remove_prefix(1);
      on = false;
    } else if (StartsWith(item, "no-")) {
      item.remove_prefix(3);
      on = false;
    }
    for (const FeatureName& f : kFeatureNames) {
      if (f.name == item) caps.*f.field = on;
    }
  }
}

bool UseDirectColour(bool detected, const char* colorterm, const char* no_color,
                     std::string_view term) {
  if (no_color && *no_color) return false;
  if (colorterm &&
      (std::strcmp(colorterm, "truecolor") == 0 || std::strcmp(colorterm, "24bit") == 0)) {
    return true;
  }
  if (EndsWith(term, "-direct")) return true;
  return detected;
}

}  // namespace machine::posix
