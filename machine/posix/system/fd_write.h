// Writing all of a buffer to a descriptor.
#pragma once
#include <string_view>

namespace machine::posix {

// Writes every byte, going on after interruptions and partial writes; stops
// silently at the first failure. Async-signal-safe.
void WriteAll(int fd, std::string_view bytes);

}  // namespace machine::posix
