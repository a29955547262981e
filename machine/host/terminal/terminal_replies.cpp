/*
 * Collects probe answers from a terminal descriptor under one overall time limit, and separately
 * counts answers that turn up in other input. ReadReplies gathers bytes in a local string from
 * which TakeProbeReplies takes finished sequences; SentinelWatch keeps only its parse state
 * between calls.
 */
#include "machine/host/terminal/terminal_replies.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace machine::host {

void ReadReplies(int fd, int timeout_ms, int sentinels, bool byte_wise, TerminalFeatures& features,
                 std::string& typed) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  std::string in;
  while (features.sentinels < sentinels) {
    // Measured against the fixed deadline, so signals and slowly arriving bytes cannot lengthen
    // the total wait.
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) break;
    pollfd p{fd, POLLIN, 0};
    const int r = ::poll(&p, 1, static_cast<int>(left));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    char buf[256];
    const ssize_t n = ::read(fd, buf, byte_wise ? 1 : sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    in.append(buf, static_cast<std::size_t>(n));
    TakeProbeReplies(in, features, typed);
  }
  // A sequence still incomplete when the loop ends goes to the caller instead of being lost.
  typed += in;
}

int SentinelWatch::Feed(std::string_view bytes) {
  int ended = 0;
  for (const char ch : bytes) {
    const auto c = static_cast<unsigned char>(ch);
    // An Esc restarts the match from any state: ESC [ ? 6 ESC [ ? 1 c counts once.
    if (c == 0x1b) {
      state_ = State::kEsc;
      continue;
    }
    switch (state_) {
      case State::kIdle: break;
      case State::kEsc: state_ = c == '[' ? State::kCsi : State::kIdle; break;
      case State::kCsi: state_ = c == '?' ? State::kParams : State::kIdle; break;
      case State::kParams:
        if ((c >= '0' && c <= '9') || c == ';') break;
        if (c == 'c') ++ended;
        state_ = State::kIdle;
        break;
    }
  }
  return ended;
}

}  // namespace machine::host
