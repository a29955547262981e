/*
 * Separates the terminal's answers to the probe from keys typed meanwhile, and settles which
 * features to use. TakeProbeReplies cuts the input into tokens and either records each in
 * TerminalFeatures or gives its bytes back as typed. ResolveFeatures must run after the answers
 * are in, since it identifies the terminal from them, and it then replaces several of the recorded
 * flags with the final choice.
 */
#include "machine/host/terminal/terminal_probe.h"

#include <cstdlib>
#include <optional>
#include <string>

#include "machine/host/terminal/terminal_tokenizer.h"

namespace machine::host {
namespace {

// One CSI answer; false when the sequence is no answer of the probe.
bool TakeCsiReply(const std::string& params, std::string_view inter, char final,
                  TerminalFeatures& f) {
  if (final == 'c' && !params.empty() && params[0] == '?') {
    // Only the first such answer is kept as the identity; later ones just add to the count.
    if (f.sentinels == 0) f.da1 = params;
    ++f.sentinels;
    f.answered = true;
  } else if (final == 'c' && !params.empty() && params[0] == '>') {
    int* fields[] = {&f.da2_type, &f.da2_version, &f.da2_option};
    std::size_t at = 1;
    for (int* field : fields) {
      // A missing field keeps its old value, because `at` was put one past the end. An empty last
      // field is read as 0.
      if (at > params.size()) break;
      *field = std::atoi(params.c_str() + at);
      const std::size_t semi = params.find(';', at);
      at = semi == std::string::npos ? params.size() + 1 : semi + 1;
    }
  } else if (final == 'y' && inter == "$" && params.rfind("?2026;", 0) == 0) {
    const int ps = std::atoi(params.c_str() + 6);
    // 1 is set and 2 is reset: either way the terminal knows the mode and can switch it.
    f.synchronized_output = ps == 1 || ps == 2;
  } else if (final == 'u' && !params.empty() && params[0] == '?') {
    f.kitty_keyboard = true;
    f.kitty_flags = std::atoi(params.c_str() + 1);
  } else if (final == 'R' && inter.empty() && params.find(';') != std::string::npos &&
             params[0] != '?' && f.cursor_row == 0 && !f.answered) {
    // Only one report is taken, and only before the first '?' answer ending in 'c'. A later one
    // goes back as typed, as "1;2R" is also Shift+F3.
    f.cursor_row = std::atoi(params.c_str());
    f.cursor_col = std::atoi(params.c_str() + params.find(';') + 1);
  } else {
    return false;
  }
  return true;
}

// A status string: the answer to the cursor style query is "1$r" style
// " q", the terminal's name ">|" and its text.
void TakeStatusReply(std::string_view body, TerminalFeatures& f) {
  if (body.rfind(">|", 0) == 0) {
    f.version = std::string(body.substr(2));
    return;
  }
  // Five characters at least, so that the prefix and the " q" cannot overlap: "1$r2 q" gives style
  // 2.
  if (body.rfind("1$r", 0) == 0 && body.size() >= 5 && body.substr(body.size() - 2) == " q") {
    f.cursor_style = std::atoi(std::string(body.substr(3)).c_str());
  }
}

// One token: an answer goes into `f`, anything else back to `typed` as the
// bytes it was. An Esc before an answer is a key of its own.
void TakeToken(const TerminalToken& t, TerminalFeatures& f, std::string& typed) {
  std::string_view rest = t.bytes;
  if (t.escaped &&
      (t.kind == TerminalToken::Kind::kCsi || t.kind == TerminalToken::Kind::kString)) {
    // The Esc is put back before the sequence is judged and cut from `rest`, so it is neither lost
    // nor doubled.
    typed += '\x1b';
    rest.remove_prefix(1);
  }
  bool answer = false;
  if (t.kind == TerminalToken::Kind::kCsi) {
    answer = TakeCsiReply(std::string(t.params), t.intermediates, t.final, f);
  } else if (t.kind == TerminalToken::Kind::kString) {
    if (t.final == 'P') TakeStatusReply(t.body, f);
    answer = true;  // strings are only ever replies
  }
  if (!answer) typed.append(rest);
}

}  // namespace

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
  // Only an unidentified terminal takes these two from terminfo; for a known kind the built-in
  // values stand.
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
  // Comes after the overrides, so that they cannot leave both kinds of blinking on.
  if (caps.self_blink) caps.blink = false;
  f.caps = caps;
  f.truecolor = caps.direct_colour;
  f.synchronized_output = caps.synchronized_output;
  f.kitty_keyboard = caps.kitty_keyboard;
  f.keypad_on.clear();
  f.keypad_off.clear();
  if (caps.keypad_transmit) {
    // The on and off strings come from the same source, so that they match.
    const bool own = entry && !entry->keypad_on.empty();
    f.keypad_on = own ? entry->keypad_on : std::string(kKeypadTransmitOn);
    f.keypad_off = own ? entry->keypad_off : std::string(kKeypadTransmitOff);
  }
}

void TakeProbeReplies(std::string& in, TerminalFeatures& f, std::string& typed) {
  std::size_t pos = 0;
  while (pos < in.size()) {
    TerminalToken token;
    const std::size_t used = NextToken(std::string_view(in).substr(pos), false, token);
    // The token is still incomplete: its bytes stay in `in`, to be joined by the next read's.
    if (used == 0) break;
    TakeToken(token, f, typed);
    pos += used;
  }
  in.erase(0, pos);
}

}  // namespace machine::host
