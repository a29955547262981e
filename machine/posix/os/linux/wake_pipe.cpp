/*
 * Passes both flags to pipe2, so no later fcntl calls are needed.
 */
#include "machine/posix/os/wake_pipe.h"

#include <fcntl.h>
#include <unistd.h>

namespace machine::posix::os {

bool MakeWakePipe(int fds[2]) { return ::pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0; }

}  // namespace machine::posix::os
