#include "machine/posix/terminal/terminal_probe.h"

#include <optional>
#include <string>

namespace machine::posix {

std::string_view FirstQueries(std::string_view term) {
  return KindFromTerm(term) == TerminalKind::kLinuxConsole ? kLinuxConsoleQueries : kProbeQueries;
}

std::string_view FollowUpQueries(const TerminalFeatures& f, std::string_view term) {
  const bool console_asked = KindFromTerm(term) == TerminalKind::kLinuxConsole;
  return console_asked && f.answered && f.da1 != "?6" ? kFollowUpQueries : std::string_view();
}

void ResolveFeatures(TerminalFeatures& f, const TerminalEnvironment& env) {
  f.kind = IdentifyTerminal(TerminalIdentity{f.version, f.da2_type, f.da2_version, f.da2_option},
                            env.term);
  // TERM says linux, but only the console itself answers "?6" alone.
  if (f.kind == TerminalKind::kLinuxConsole && f.answered && f.da1 != "?6") {
    f.kind = TerminalKind::kUnknown;
  }
  const std::optional<TerminfoEntry> entry = ReadTerminfo(env.term);
  TerminalCapabilities caps = CapabilitiesOf(f.kind);
  if (f.kind == TerminalKind::kUnknown && entry) {
    caps.background_colour_erase = entry->bce;
    caps.cursor_styles = entry->cursor_styles;
    // colors#8 (dvtm, vt220-class entries): no bright colours at all.
    caps.eight_colours = entry->colours > 0 && entry->colours < 16;
  }
  if (entry && entry->direct_colour) caps.direct_colour = true;
  if (f.synchronized_output) caps.synchronized_output = true;
  if (f.kitty_keyboard) caps.kitty_keyboard = true;
  // PuTTY's Ctrl+arrows in application cursor mode are the plain arrows of
  // every other terminal: its keys are read in the normal mode.
  if (entry && !entry->keypad_on.empty() && f.kind != TerminalKind::kPutty) {
    caps.keypad_transmit = true;
  }
  caps.direct_colour = UseDirectColour(caps.direct_colour, env.colorterm, env.no_color, env.term);
  // An inherited COLORTERM says what the outer terminal shows, not this one.
  if (caps.eight_colours) caps.direct_colour = false;
  if (env.overrides) ApplyFeatureOverrides(env.overrides, caps);
  if (caps.self_blink) caps.blink = false;
  f.caps = caps;
  f.truecolor = caps.direct_colour;
  f.synchronized_output = caps.synchronized_output;
  f.kitty_keyboard = caps.kitty_keyboard;
  f.keypad_on.clear();
  f.keypad_off.clear();
  if (caps.keypad_transmit) {
    const bool own = entry && !entry->keypad_on.empty();
    f.keypad_on = own ? entry->keypad_on : std::string(kKeypadTransmitOn);
    f.keypad_off = own ? entry->keypad_off : std::string(kKeypadTransmitOff);
  }
}

}  // namespace machine::posix
