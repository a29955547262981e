// The name under which the dynamic loader finds CUPS's client library.
#pragma once

namespace machine::posix::os {

extern const char* const kCupsSoname;

}  // namespace machine::posix::os
