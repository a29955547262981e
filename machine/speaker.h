// The speaker with the interval timer's square-wave channel in front of it.
// Every change comes stamped with its exact time on the tone clock's
// timeline (ToneClock::Stamp), in order, made with the tick held or from
// inside the tick.
#pragma once
#include <cstdint>

#include "machine/tone_clock.h"

namespace machine {

// One change of the channel's count or of the gate, stamped on the
// timer-clock timeline.
struct SpeakerChange {
  enum Kind : std::uint8_t { kPrepare, kDivisor, kGateOn, kGateOff };
  TimerTime at;
  Kind kind;
  std::uint16_t divisor;  // kDivisor only
  bool operator==(const SpeakerChange&) const = default;
};

class Speaker {
 public:
  virtual ~Speaker() = default;

  // Square-wave mode, counting stopped until a count is written; the
  // speaker is silent until then.
  virtual void Prepare(TimerTime at) = 0;
  // The channel's count: the speaker sounds 1,193,180 / divisor Hz (0 counts
  // 65536). The first count after Prepare starts the wave at `at`.
  virtual void SetDivisor(std::uint16_t divisor, TimerTime at) = 0;
  // The channel's gate together with the speaker data bit.
  virtual void SetGate(bool on, TimerTime at) = 0;

  // The end of the program's sound: returns once everything up to the last
  // change has been handed to the listener's device (a bounded wait).
  virtual void Drain() = 0;
};

}  // namespace machine
