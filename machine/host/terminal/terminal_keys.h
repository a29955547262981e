// Terminal input tokens to PC keys: the keys of xterm, VTE, tmux and
// screen, the Linux console and rxvt, xterm's modifyOtherKeys and the kitty
// keyboard protocol, and typed characters as the PC character that shows
// the same glyph.
#pragma once
#include "machine/host/terminal/terminal_tokenizer.h"
#include "machine/keyboard.h"

namespace machine::host {

// The PC key a token is; false for a token that is no key (a reply, a key
// release, a modifier on its own, noise).
bool KeyForToken(const TerminalToken& token, KeyStroke& stroke);

}  // namespace machine::host
