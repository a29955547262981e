/*
 * Locks through fcntl's open-file-description commands.
 */
#include "machine/posix/os/file_lock.h"

#include <fcntl.h>

#include <cerrno>

namespace machine::posix::os {

int LockWholeFile(int fd, bool for_writing, bool wait) {
  // Zeroed fields matter: l_len 0 reaches to end of file, and l_pid must be 0.
  struct flock whole {};
  whole.l_type = for_writing ? F_WRLCK : F_RDLCK;
  whole.l_whence = SEEK_SET;
  return ::fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &whole) == 0 ? 0 : errno;
}

}  // namespace machine::posix::os
