// The speaker's changes as stamped (a change log, or a recording speaker in
// the test), the exact sound they make, and a recording checked against
// it: every sound, edge and end where its stamps put it, whatever the gaps
// between sounds (a caller that fell behind, a device that rested).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "machine/speaker.h"

namespace sound_test {

struct StampedChange {
  enum Kind : char { kPrepare = 'P', kDivisor = 'D', kGateOn = '+', kGateOff = '-' };
  std::int64_t at;  // timer clocks
  Kind kind;
  std::uint32_t divisor;
};

// The file TARNWICK_SPEAKER_LOG names, read back.
std::vector<StampedChange> LoadChangeLog(const std::string& path);

// Records every change it is given, then hands it on.
class RecordingSpeaker final : public machine::Speaker {
 public:
  explicit RecordingSpeaker(machine::Speaker& inner) : inner_(inner) {}
  void Prepare(machine::TimerTime at) override;
  void SetDivisor(std::uint16_t divisor, machine::TimerTime at) override;
  void SetGate(bool on, machine::TimerTime at) override;
  void Drain() override { inner_.Drain(); }

  std::vector<StampedChange> changes;

 private:
  machine::Speaker& inner_;
};

// One unbroken sound as the stamps make it, in timer clocks.
struct StampedSound {
  double from = 0;
  double to = 0;
  std::vector<double> edges;
};
std::vector<StampedSound> SoundsOf(const std::vector<StampedChange>& changes);

// Each tone the stamps hold: a count written, and how long it sounded until
// the next count or the gate going off (timer clocks).
struct StampedTone {
  std::uint32_t divisor;
  std::int64_t clocks;
};
std::vector<StampedTone> TonesOf(const std::vector<StampedChange>& changes);

struct StampCheck {
  std::string problem;           // empty when every sound is on its stamps
  int sounds = 0;                // found in the recording
  int edges = 0;                 // compared
  double worst_edge = 0;         // samples
  double worst_end = 0;          // samples: a sound's end against its stamp, worst
  double last_sound_ms = 0;      // the last sound's length as recorded
  double last_sound_due_ms = 0;  // and as stamped, up to the stop
};
// `s` holds the device's output (any silence before, between and after the
// sounds). Sounds whose stamps are less than 40 ms apart share the device's
// timeline, so the gap between them is checked too.
StampCheck CheckAgainstStamps(const std::vector<float>& s,
                              const std::vector<StampedChange>& changes);

}  // namespace sound_test
