// Whether a terminal is the one that controls this process's session.
#pragma once

namespace machine::posix::os {

// True when fd is this session's controlling terminal.
bool ControlsThisSession(int fd);

}  // namespace machine::posix::os
