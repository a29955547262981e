/*
 * Changes are held in memory and the file is opened only in Write, so logging a change does no
 * file access.
 */
#include "machine/native/wave/speaker_change_log.h"

#include <cstdio>
#include <cstdlib>

namespace machine::wave {

SpeakerChangeLog::SpeakerChangeLog() {
  if (const char* path = std::getenv("TARNWICK_SPEAKER_LOG"); path && *path) {
    path_ = path;
    changes_.reserve(4096);
  }
}

bool SpeakerChangeLog::Write() {
  if (!enabled() || written_) return true;
  // Set before the open, so a failed write is not tried again and later calls return true.
  written_ = true;
  std::FILE* f = std::fopen(path_.c_str(), "we");
  if (f == nullptr) return false;
  // Indexed by kind, so the letters must keep the order of the kinds' values.
  static constexpr char kKindLetters[] = {'P', 'D', '+', '-'};
  for (const SpeakerChange& c : changes_) {
    std::fprintf(f, "%lld %c %u\n", static_cast<long long>(c.at), kKindLetters[c.kind],
                 static_cast<unsigned>(c.divisor));
  }
  return std::fclose(f) == 0;
}

}  // namespace machine::wave
