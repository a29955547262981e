#include "machine/posix/os/controlling_session.h"

#include <sys/ioctl.h>
#include <sys/types.h>

namespace machine::posix::os {

// The ioctl behind tcgetsid, with the answer's variable set before the
// call: a checker that does not know TIOCGSID (valgrind) sees a defined
// value, where tcgetsid's own variable would count as never written.
bool ControlsThisSession(int fd) {
  pid_t session = -1;
  return ::ioctl(fd, TIOCGSID, &session) == 0 && session != -1;
}

}  // namespace machine::posix::os
