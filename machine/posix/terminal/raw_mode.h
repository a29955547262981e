// The terminal's raw mode: bytes as typed, no echo, no signals from keys,
// output passed through as written.
#pragma once
#include <termios.h>

namespace machine::posix {

// The raw form of the terminal's saved settings.
termios RawFrom(termios saved);

}  // namespace machine::posix
