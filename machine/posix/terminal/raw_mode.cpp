/*
 * Turns a copy of the terminal's settings raw, so the caller's own can still be restored later.
 */
#include "machine/posix/terminal/raw_mode.h"

namespace machine::posix {

termios RawFrom(termios t) {
  t.c_iflag &= ~(IXON | IXOFF | ICRNL | INLCR | IGNCR | IMAXBEL | ISTRIP);
  t.c_iflag |= IGNBRK;
  t.c_oflag &= ~OPOST;
  t.c_lflag &= ~(ICANON | ECHO | ECHOE | ECHOK | ECHONL | ISIG | IEXTEN);
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  return t;
}

}  // namespace machine::posix
