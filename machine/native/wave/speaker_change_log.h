// A record of every change the speaker was given, with its stamp, written
// to the file that TARNWICK_SPEAKER_LOG names when the program's sound
// ends: one line a change, "<timer clocks> <P|D|+|-> <divisor>" (prepare,
// count, gate on, gate off). With a recording of the sound device's output
// (SDL_AUDIODRIVER=disk, say) it tells where every edge should be.
#pragma once
#include <string>
#include <vector>

#include "machine/native/wave/timer_channel.h"

namespace machine::wave {

class SpeakerChangeLog {
 public:
  // Enabled when TARNWICK_SPEAKER_LOG names a file.
  SpeakerChangeLog();

  bool enabled() const { return !path_.empty(); }
  void Add(const SpeakerChange& c) {
    if (enabled()) changes_.push_back(c);
  }
  // Writes the file (once); false if it could not be written.
  bool Write();

 private:
  std::string path_;
  std::vector<SpeakerChange> changes_;
  bool written_ = false;
};

}  // namespace machine::wave
