// A native speaker's side that the program calls: each change made into a
// stamped SpeakerChange, kept in the change log (speaker_change_log.h) and
// handed to the back end's Queue, from which its render thread takes it.
#pragma once
#include <cstdint>

#include "machine/native/wave/speaker_change_log.h"
#include "machine/speaker.h"

namespace machine::wave {

class QueuedSpeaker : public Speaker {
 public:
  void Prepare(TimerTime at) final { Take({at, SpeakerChange::kPrepare, 0}); }
  void SetDivisor(std::uint16_t divisor, TimerTime at) final {
    Take({at, SpeakerChange::kDivisor, divisor});
  }
  void SetGate(bool on, TimerTime at) final {
    Take({at, on ? SpeakerChange::kGateOn : SpeakerChange::kGateOff, 0});
  }

 protected:
  // The producer's: the change for the render thread.
  virtual void Queue(const SpeakerChange& c) = 0;
  // At the end (Drain): the log written, where one was asked for.
  void WriteChangeLog() { change_log_.Write(); }

 private:
  void Take(const SpeakerChange& c) {
    change_log_.Add(c);
    Queue(c);
  }

  SpeakerChangeLog change_log_;  // the producer's
};

}  // namespace machine::wave
