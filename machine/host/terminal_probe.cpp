/*
 * Picks a terminal's probe answers out of raw input that may also hold typed keys.
 * TakeProbeReplies cuts the input into sequences and hands the CSI ones to TakeCsiReply, which
 * fills in TerminalFeatures or refuses them. Refused sequences and plain bytes go to `typed` in
 * their order. An unfinished tail stays in `in`, so the caller must append later bytes to that
 * same string.
 */
#include "machine/host/terminal_probe.h"

#include <cstdlib>

namespace machine::host {
namespace {

bool IsCsiParam(unsigned char c) { return c >= 0x30 && c <= 0x3F; }
bool IsCsiIntermediate(unsigned char c) { return c >= 0x20 && c <= 0x2F; }
bool IsCsiFinal(unsigned char c) { return c >= 0x40 && c <= 0x7E; }

// One CSI answer; false when the sequence is no answer of the probe.
bool TakeCsiReply(const std::string& params, const std::string& inter, char final,
                  TerminalFeatures& f) {
  if (final == 'c' && !params.empty() && params[0] == '?') {
    f.answered = true;
  } else if (final == 'y' && inter == "$" && params.rfind("?2026;", 0) == 0) {
    // Skips the 6 characters of "?2026;". State 1 is set and 2 is reset, and either shows that the
    // mode can be switched; 0 means the terminal does not know it.
    const int ps = std::atoi(params.c_str() + 6);
    f.synchronized_output = ps == 1 || ps == 2;
  } else if (final == 'u' && !params.empty() && params[0] == '?') {
    f.kitty_keyboard = true;
    f.kitty_flags = std::atoi(params.c_str() + 1);
  } else if (final == 'R' && inter.empty() && params.find(';') != std::string::npos &&
             params[0] != '?' && f.cursor_row == 0 && !f.answered) {
    // F3 with a modifier can have the same form, so only the first such report before the sentinel
    // counts: "12;40" gives row 12, column 40.
    f.cursor_row = std::atoi(params.c_str());
    f.cursor_col = std::atoi(params.c_str() + params.find(';') + 1);
  } else {
    return false;
  }
  return true;
}

}  // namespace

void TakeProbeReplies(std::string& in, TerminalFeatures& f, std::string& typed) {
  std::size_t i = 0;
  while (i < in.size()) {
    if (in[i] != '\x1b') {
      typed += in[i++];
      continue;
    }
    if (i + 1 >= in.size()) break;
    if (in[i + 1] == '[') {
      std::size_t j = i + 2;
      while (j < in.size() && IsCsiParam(static_cast<unsigned char>(in[j]))) ++j;
      const std::size_t params_end = j;
      while (j < in.size() && IsCsiIntermediate(static_cast<unsigned char>(in[j]))) ++j;
      if (j >= in.size()) break;
      if (!IsCsiFinal(static_cast<unsigned char>(in[j]))) {
        // The byte at j is left out and read afresh, as it may be an Esc that starts a real
        // answer.
        typed.append(in, i, j - i);
        i = j;
        continue;
      }
      const std::string params = in.substr(i + 2, params_end - (i + 2));
      const std::string inter = in.substr(params_end, j - params_end);
      if (!TakeCsiReply(params, inter, in[j], f)) typed.append(in, i, j + 1 - i);
      i = j + 1;
      continue;
    }
    if (in[i + 1] == 'P') {  // a status string: ESC P ... ESC backslash
      const std::size_t end = in.find("\x1b\\", i + 2);
      if (end == std::string::npos) break;
      const std::string body = in.substr(i + 2, end - (i + 2));
      // "1$r2 q" gives style 2. Any other status string is dropped, not passed on as typed.
      if (body.rfind("1$r", 0) == 0 && body.size() >= 5 && body.substr(body.size() - 2) == " q") {
        f.cursor_style = std::atoi(body.c_str() + 3);
      }
      i = end + 2;
      continue;
    }
    typed += in[i++];
  }
  in.erase(0, i);
}

}  // namespace machine::host
