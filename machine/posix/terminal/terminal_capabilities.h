// Which terminal the program runs in, and what it can do. The terminal
// names itself in the start-up probe (XTVERSION, secondary device
// attributes); TERM is the fallback. A known terminal's features come from
// its row of the table; an unknown one's from its terminfo entry, then from
// forms every terminal shows correctly. TARNWICK_TERMINAL_FEATURES has the
// last word.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace machine::posix {

enum class TerminalKind : std::uint8_t {
  kUnknown,
  kXterm,
  kKitty,
  kAlacritty,
  kScreen,  // GNU screen: what shows depends also on the terminal it runs in
  kTmux,
  kLinuxConsole,
  kVte,  // GNOME Terminal, xfce4-terminal and the other VTE terminals
  kKonsole,
  kRxvtUnicode,
  kSt,
  kMlterm,
  kFoot,
  kPutty,  // PuTTY and pterm
};

struct TerminalCapabilities {
  // Erases (ECH, EL, the line a scroll brings in) fill with the current
  // background colour. Without it blanks are written as spaces.
  bool background_colour_erase = false;
  // SGR 5 text blinks, so it is sent for blinking cells.
  bool blink = false;
  // The program blinks blinking cells itself and never sends SGR 5: where
  // the terminal shows it steady or as a bright background.
  bool self_blink = false;
  // 24-bit SGR colours show as given.
  bool direct_colour = false;
  // Only the 8 base colours: a bright foreground is bold with its base
  // colour, and no 90-97 or direct colour is sent.
  bool eight_colours = false;
  // No cursor is drawn on a cell of an explicit background: the hand-back
  // erases the blanks at the cursor in the terminal's own colours.
  bool cursor_on_default_background = false;
  // DECSCUSR cursor styles are understood (and never shown as text).
  bool cursor_styles = false;
  // The cursor-style status string (DECRQSS " q") is answered; the query is
  // sent only where this is set, since a terminal that does not parse
  // status strings shows it as text.
  bool cursor_style_report = false;
  // Synchronized output (mode 2026) around each paint.
  bool synchronized_output = false;
  // The kitty keyboard protocol (flag 1, disambiguate) for the run.
  bool kitty_keyboard = false;
  // The keypad's transmit mode (terminfo smkx/rmkx) for the run.
  bool keypad_transmit = false;
  // Ctrl with an arrow sends the other cursor mode's form (PuTTY); the
  // keys read it so.
  bool ctrl_flips_arrows = false;
  friend bool operator==(const TerminalCapabilities&, const TerminalCapabilities&) = default;
};

// What the probe heard: the XTVERSION text ("XTerm(379)") and the
// secondary attributes' parameters (-1 where none came).
struct TerminalIdentity {
  std::string_view version;
  int da2_type = -1;
  int da2_version = -1;
  int da2_option = -1;
};

// By the name it answers (XTVERSION) first, then by its secondary
// attributes, then by TERM.
TerminalKind IdentifyTerminal(const TerminalIdentity& heard, std::string_view term);
// Before any answer: the terminal TERM names, or unknown.
TerminalKind KindFromTerm(std::string_view term);

const TerminalCapabilities& CapabilitiesOf(TerminalKind kind);

// What the terminfo entry of a terminal type says.
struct TerminfoEntry {
  bool bce = false;            // background-colour erase
  bool direct_colour = false;  // RGB or Tc
  bool cursor_styles = false;  // Ss
  int colours = -1;            // colors, -1 where none
  std::string keypad_on;       // smkx, empty where none
  std::string keypad_off;      // rmkx
};
// Reads the entry of `term` from the terminfo database (TERMINFO,
// TERMINFO_DIRS, ~/.terminfo and the system's); nothing where none exists.
std::optional<TerminfoEntry> ReadTerminfo(std::string_view term);

// The keypad's transmit sequences where the entry has none.
inline constexpr std::string_view kKeypadTransmitOn = "\x1b[?1h\x1b=";
inline constexpr std::string_view kKeypadTransmitOff = "\x1b[?1l\x1b>";

// Applies a user's feature list, comma-separated names each turning a
// feature on, or off with a leading '-' or "no-": bce, blink, self-blink,
// direct-colour, eight-colours, cursor-on-default, cursor-styles,
// cursor-style-report, sync, kitty-keys, keypad, flipped-arrows. Unknown
// names are passed over.
void ApplyFeatureOverrides(std::string_view list, TerminalCapabilities& caps);

// Direct colour as the user's environment says, terminal programs' way:
// NO_COLOR set and non-empty keeps to the 16 palette colours; otherwise
// COLORTERM=truecolor or 24bit, or a TERM ending in "-direct", turns direct
// colour on; otherwise `detected`. Null pointers are unset variables.
bool UseDirectColour(bool detected, const char* colorterm, const char* no_color,
                     std::string_view term);

}  // namespace machine::posix
