// The stack size of the threads the process starts from now on, those of
// libraries too (the sound library's), not only the program's own.
#pragma once
#include <cstddef>

namespace machine::posix::os {

// Threads started later reserve this many bytes of stack; false where the
// system cannot set it for the whole process.
bool SetDefaultThreadStack(std::size_t bytes);

}  // namespace machine::posix::os
