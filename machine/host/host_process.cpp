#include "machine/host/host_process.h"

#include <unistd.h>

#include <cstdio>

// An address-sanitized build checks for leaks here: _exit skips the check
// that would otherwise run at the end of the process.
#if defined(__SANITIZE_ADDRESS__)
#define TARNWICK_LEAK_CHECK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TARNWICK_LEAK_CHECK 1
#endif
#endif
#ifdef TARNWICK_LEAK_CHECK
#include <sanitizer/lsan_interface.h>
#endif

namespace machine::host {

void HostProcess::Exit(int code) {
  terminal_.Close();
  std::fflush(nullptr);
#ifdef TARNWICK_LEAK_CHECK
  __lsan_do_leak_check();  // a leak ends the process here, with LeakSanitizer's exit code
#endif
  ::_exit(code);  // no static destructors behind running device threads
}

}  // namespace machine::host
