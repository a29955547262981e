// A pipe for waking a poll(2): both ends close-on-exec and non-blocking,
// made in one step so that a program started meanwhile by another thread
// never inherits it.
#pragma once

namespace machine::posix::os {

// fds[0] is read, fds[1] written; false when the pipe cannot be made.
bool MakeWakePipe(int fds[2]);

}  // namespace machine::posix::os
