// Preloaded into the launcher by the signal tests: every write() to the game
// file sleeps 150 ms first, so that a signal can be sent while the patch
// runs. Each such write is announced by one byte appended to the file named
// by SLOW_WRITE_LOG.
#include <dlfcn.h>
#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

using WriteFn = ssize_t (*)(int, const void*, size_t);
WriteFn g_real_write = nullptr;
int g_log = -1;

__attribute__((constructor)) void Load() {
  g_real_write = reinterpret_cast<WriteFn>(dlsym(RTLD_NEXT, "write"));
  if (const char* log = std::getenv("SLOW_WRITE_LOG")) {
    g_log = ::open(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  }
}

bool IsGameFile(int fd) {
  char link[32];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  char target[4096];
  const ssize_t n = ::readlink(link, target, sizeof target - 1);
  if (n <= 0) return false;
  target[n] = '\0';
  const char* name = std::strrchr(target, '/');
  return name && ::strcasecmp(name + 1, "nascar.exe") == 0;
}

}  // namespace

extern "C" ssize_t write(int fd, const void* bytes, size_t n) {
  if (fd != g_log && IsGameFile(fd)) {
    if (g_log >= 0) (void)g_real_write(g_log, "w", 1);
    ::usleep(150000);
  }
  return g_real_write(fd, bytes, n);
}
