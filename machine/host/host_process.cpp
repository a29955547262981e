#include "machine/host/host_process.h"

#include <unistd.h>

#include <cstdio>

namespace machine::host {

void HostProcess::Exit(int code) {
  terminal_.Close();
  std::fflush(nullptr);
  ::_exit(code);  // no static destructors behind running device threads
}

}  // namespace machine::host
