// Reading the terminal's answers to the start-up probe, and the answers
// still on their way at the end.
#pragma once
#include <string>
#include <string_view>

#include "machine/host/terminal/terminal_probe.h"

namespace machine::host {

// Reads answers from fd into `features` until `sentinels` primary-attributes
// answers have come in all or timeout_ms pass; bytes that are no answer
// (keys typed meanwhile) are appended to `typed`. With `byte_wise` it reads
// one byte at a time, so nothing after the last sentinel is taken from the
// terminal.
void ReadReplies(int fd, int timeout_ms, int sentinels, bool byte_wise, TerminalFeatures& features,
                 std::string& typed);

// Counts primary-attributes answers (ESC [ ? digits and ; c) in input read
// in any pieces, such as a late answer read as keys.
class SentinelWatch {
 public:
  // The number of answers that ended within `bytes`.
  int Feed(std::string_view bytes);

 private:
  enum class State : unsigned char { kIdle, kEsc, kCsi, kParams };
  State state_ = State::kIdle;
};

}  // namespace machine::host
