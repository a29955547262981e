/*
 * Feeds terminal bytes through the tokenizer and appends a KeyStroke for each token that
 * KeyForToken can map; tokens it refuses are dropped silently.
 */
#include "machine/host/terminal/key_decoder.h"

#include "machine/host/terminal/terminal_keys.h"

namespace machine::host {
namespace {

// Appends the key of every token that is one.
struct AppendKeys {
  std::vector<KeyStroke>& out;
  void operator()(const TerminalToken& token) const {
    KeyStroke stroke;
    if (KeyForToken(token, stroke)) out.push_back(stroke);
  }
};

}  // namespace

void KeyDecoder::Feed(std::string_view bytes, std::vector<KeyStroke>& out) {
  tokenizer_.Feed(bytes, AppendKeys{out});
}

void KeyDecoder::Flush(std::vector<KeyStroke>& out) { tokenizer_.Flush(AppendKeys{out}); }

std::vector<KeyStroke> DecodeAll(std::string_view bytes) {
  KeyDecoder decoder;
  std::vector<KeyStroke> out;
  decoder.Feed(bytes, out);
  // Without this a lone Esc at the end would stay pending and be missing from the result.
  decoder.Flush(out);
  return out;
}

}  // namespace machine::host
