#include "machine/posix/os/controlling_session.h"

#include <sys/ioctl.h>
#include <sys/types.h>

namespace machine::posix::os {

// The foreground group's ioctl (tcgetpgrp's), which answers only for the
// caller's controlling terminal, into a variable set before the call: a
// checker that does not model the ioctl (valgrind) still sees a defined
// value. The session's ioctl (TIOCGSID) would do as well on Linux, but
// qemu-user answers it without writing the session.
bool ControlsThisSession(int fd) {
  pid_t group = -1;
  return ::ioctl(fd, TIOCGPGRP, &group) == 0 && group > 0;
}

}  // namespace machine::posix::os
