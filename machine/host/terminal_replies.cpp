/*
 * Polls and reads the descriptor against one fixed deadline, passing the bytes to TakeProbeReplies
 * until that sets `answered`. `in` lives across the reads, so an answer split between two of them
 * is joined again.
 */
#include "machine/host/terminal_replies.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace machine::host {

void ReadReplies(int fd, int timeout_ms, TerminalFeatures& features, std::string& typed) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  std::string in;
  while (!features.answered) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) break;
    pollfd p{fd, POLLIN, 0};
    const int r = ::poll(&p, 1, static_cast<int>(left));
    // The time left is worked out anew after a signal, so interruptions do not stretch the wait.
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    char buf[256];
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) break;
    in.append(buf, static_cast<std::size_t>(n));
    TakeProbeReplies(in, features, typed);
  }
  // A tail still unfinished, such as a lone Esc, counts as typed so that the key is not lost.
  typed += in;
}

}  // namespace machine::host
