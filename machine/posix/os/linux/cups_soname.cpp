#include "machine/posix/os/cups_soname.h"

namespace machine::posix::os {

// The ELF soname of libcups 2.x.
const char* const kCupsSoname = "libcups.so.2";

}  // namespace machine::posix::os
