// Terminal input to PC keys: the tokenizer's tokens, each mapped to the PC
// key it is.
#pragma once
#include <string_view>
#include <vector>

#include "machine/host/terminal/terminal_tokenizer.h"
#include "machine/keyboard.h"

namespace machine::host {

class KeyDecoder {
 public:
  // Decodes bytes; every complete key is appended to `out`. An incomplete
  // sequence at the end is kept for the next call.
  void Feed(std::string_view bytes, std::vector<KeyStroke>& out);
  // True while the bytes so far end in an incomplete sequence; a lone Esc
  // is one until Flush.
  bool pending() const { return tokenizer_.pending(); }
  // No more bytes came in time: what is pending is taken as the keys it can
  // be (Esc; Esc and a key as Alt with that key).
  void Flush(std::vector<KeyStroke>& out);

 private:
  TerminalTokenizer tokenizer_;
};

// Convenience for tests: decodes a whole input, flushed at its end.
std::vector<KeyStroke> DecodeAll(std::string_view bytes);

}  // namespace machine::host
