// Terminal input to PC keys. Understands the byte sequences of xterm, VTE,
// tmux and screen, the Linux console and rxvt, xterm's modifyOtherKeys and
// the kitty keyboard protocol, and typed UTF-8, which becomes the PC
// character that shows the same glyph.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "machine/keyboard.h"

namespace machine::host {

class KeyDecoder {
 public:
  // Decodes bytes; every complete key is appended to `out`. An incomplete
  // sequence at the end is kept for the next call.
  void Feed(std::string_view bytes, std::vector<KeyStroke>& out);
  // True while the bytes so far end in an incomplete sequence; a lone Esc
  // is one until Flush.
  bool pending() const { return !tail_.empty(); }
  // No more bytes came in time: what is pending is taken as the keys it can
  // be (Esc; Esc and a key as Alt with that key).
  void Flush(std::vector<KeyStroke>& out);

 private:
  std::string tail_;
};

// Convenience for tests: decodes a whole input, flushed at its end.
std::vector<KeyStroke> DecodeAll(std::string_view bytes);

}  // namespace machine::host
