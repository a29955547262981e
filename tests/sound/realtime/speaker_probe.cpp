/*
 * Turns what the speaker reports while rendering into atomic counts and time stamps, which stats()
 * copies out without a lock.
 */
#include "tests/sound/realtime/speaker_probe.h"

#include "machine/posix/system/monotonic_clock.h"

namespace sound_test {

void SpeakerCounts::Rendered(const machine::wave::SquareWave& wave) {
  late_changes_.store(wave.late_changes());
  // A wave's first audible sample (the centre of its first step) has been
  // handed to the device.
  const machine::TimerTime started = wave.latest_start_at();
  // Comparing with the last recorded start stamps a wave once, however many calls still show it;
  // latest_sound_at_ begins at -1, so a start at time 0 counts too.
  if (started >= 0 && started != latest_sound_at_.load() &&
      wave.PositionOf(started) + machine::wave::SquareWave::kDelay < wave.next()) {
    const std::int64_t handed_ns = machine::posix::MonotonicNs();
    if (first_sound_ns_.load() == 0) first_sound_ns_.store(handed_ns);
    latest_sound_at_.store(started);
    latest_sound_ns_.store(handed_ns);
  }
}

// Loads each value separately, so a call during Rendered can pair a new latest_sound_at with the
// previous latest_sound_ns.
SpeakerCounts::Stats SpeakerCounts::stats() const {
  Stats s;
  s.late_changes = late_changes_.load();
  s.dropped = dropped_.load();
  s.openings = openings_.load();
  s.rests = rests_.load();
  s.first_sound_ns = first_sound_ns_.load();
  s.latest_sound_ns = latest_sound_ns_.load();
  s.latest_sound_at = latest_sound_at_.load();
  return s;
}

}  // namespace sound_test
