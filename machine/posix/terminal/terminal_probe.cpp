#include "machine/posix/terminal/terminal_probe.h"

#include <optional>
#include <string>

namespace machine::posix {

std::string_view FirstQueries(std::string_view term) {
  return KindFromTerm(term) == TerminalKind::kLinuxConsole ? kLinuxConsoleQueries : kProbeQueries;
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
  }
  if (entry && entry->direct_colour) caps.direct_colour = true;
  if (f.synchronized_output) caps.synchronized_output = true;
  if (f.kitty_keyboard) caps.kitty_keyboard = true;
  if (entry && !entry->keypad_on.empty()) caps.keypad_transmit = true;
  caps.direct_colour = UseDirectColour(caps.direct_colour, env.colorterm, env.no_color, env.term);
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
