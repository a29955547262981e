// A lock on a whole file held by the open file description: every
// descriptor of that open shares it, and any other open of the file, in
// this process too, is refused it until the description's last close.
#pragma once

namespace machine::posix::os {

// Takes the lock, for writing or for reading, from offset 0 to the end
// however long the file grows. With `wait` the call blocks until the lock
// is free or a signal interrupts it. 0 when taken, else the errno (EAGAIN
// or EACCES: held elsewhere; EINTR: interrupted).
int LockWholeFile(int fd, bool for_writing, bool wait);

}  // namespace machine::posix::os
