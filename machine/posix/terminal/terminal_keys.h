// Terminal input tokens to PC keys, by table: the keys of xterm, VTE, tmux
// and screen, the Linux console, rxvt and st, xterm's modifyOtherKeys and
// the kitty keyboard protocol, and typed characters as the PC character that
// shows the same glyph.
#pragma once
#include <string>

#include "machine/keyboard.h"
#include "machine/posix/terminal/terminal_tokenizer.h"

namespace machine::posix {

// The modes the program set that change what the terminal sends for keys.
struct KeyModes {
  bool kitty = false;            // the kitty keyboard protocol's flags are pushed
  bool keypad_transmit = false;  // application cursor keys and keypad
  // st's editing keys: in keypad mode Home, Insert, Delete and Ctrl+End
  // come in the xterm forms, outside it as ESC [ H, ESC [ 4 h, ESC [ P and
  // ESC [ J.
  bool st_editing_keys = false;
  // PuTTY: Ctrl with an arrow sends the other cursor mode's form (ESC O
  // outside the application mode, ESC [ in it).
  bool ctrl_flips_arrows = false;
};

// The PC key a token is; false for a token that is no key (a reply, a key
// release, a modifier on its own, noise). `shell_bytes`, when given, gets
// what the terminal sends for the same key once those modes are off (the
// legacy encodings, not kitty's); empty where that cannot be known.
bool KeyForToken(const TerminalToken& token, KeyStroke& stroke, const KeyModes& modes = {},
                 std::string* shell_bytes = nullptr);

}  // namespace machine::posix
