// Which terminal the program runs in, and what each known terminal can do.
// The terminal names itself in the start-up probe (XTVERSION, secondary
// device attributes); TERM is the fallback. Each capability is taken from
// the table below, never assumed; an unknown terminal gets the forms every
// terminal shows correctly.
#pragma once
#include <cstdint>
#include <string_view>

namespace machine::host {

enum class TerminalKind : std::uint8_t {
  kUnknown,
  kXterm,
  kKitty,
  kAlacritty,
  kScreen,  // GNU screen: what shows depends also on the terminal it runs in
  kTmux,
  kLinuxConsole,
};

struct TerminalCapabilities {
  // Erases (ECH, EL, the line a scroll brings in) fill with the current
  // background colour. Without it blanks are written as spaces.
  bool background_colour_erase = false;
  // SGR 5 text blinks. Without it the renderer blinks such cells itself.
  bool blink = false;
  // 24-bit SGR colours show as given.
  bool direct_colour = false;
  // DECSCUSR cursor styles are understood (and never shown as text).
  bool cursor_styles = false;
  // The cursor-style status string (DECRQSS " q") is answered; the query
  // is sent only where this is set, since a terminal that does not parse
  // status strings shows it as text.
  bool cursor_style_report = false;
  // Synchronized output (mode 2026) and the kitty keyboard protocol are
  // asked of the terminal itself in the probe: see TerminalFeatures.
};

// What the probe heard: the XTVERSION text ("XTerm(379)") and the
// secondary attributes' parameters (-1 where none came).
struct TerminalIdentity {
  std::string_view version;
  int da2_type = -1;
  int da2_version = -1;
  int da2_option = -1;
};

// By name first, then by the secondary attributes, then by TERM.
TerminalKind IdentifyTerminal(const TerminalIdentity& heard, std::string_view term);
// Before any answer: the terminal TERM names, or unknown.
TerminalKind KindFromTerm(std::string_view term);

const TerminalCapabilities& CapabilitiesOf(TerminalKind kind);
std::string_view NameOf(TerminalKind kind);

// Direct colour from the table, overridden the way terminal programs are:
// NO_COLOR set and non-empty keeps to the terminal's 16 palette colours;
// otherwise COLORTERM=truecolor or 24bit, or a TERM ending in "-direct",
// turns direct colour on. Null pointers are unset variables.
bool UseDirectColour(TerminalKind kind, const char* colorterm, const char* no_color,
                     std::string_view term);

}  // namespace machine::host
