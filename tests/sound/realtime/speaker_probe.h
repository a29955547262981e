// What the tests and figure commands see inside the host's speaker: whether
// its device is open, and what its threads did, counted as they went (the
// program counts nothing).
#pragma once
#include <atomic>
#include <cstdint>

#include "machine/native/wave/speaker_timeline.h"
#include "machine/posix/sound/sdl_speaker.h"

namespace sound_test {

// Counts what a speaker's threads tell; attach it with SdlSpeakerProbe::Watch
// and keep it until the speaker is gone.
class SpeakerCounts final : public machine::wave::SpeakerWatch {
 public:
  struct Stats {
    std::int64_t late_changes = 0;  // changes rendered after their time
    std::int64_t dropped = 0;       // changes lost to a full ring
    std::int64_t openings = 0;      // the device opened, once watched
    std::int64_t rests = 0;         // the device closed while silent
    // When the buffer that handed the first wave's first step (its centre
    // sample) to the device was rendered, MonotonicNs; 0 before any.
    std::int64_t first_sound_ns = 0;
    // The same for the latest wave begun, and that step's time on the
    // timeline.
    std::int64_t latest_sound_ns = 0;
    machine::TimerTime latest_sound_at = 0;
  };
  Stats stats() const;

  void Rendered(const machine::wave::SquareWave& wave) override;
  void Opened() override { openings_.fetch_add(1); }
  void Rested() override { rests_.fetch_add(1); }
  void Dropped() override { dropped_.fetch_add(1); }

 private:
  std::atomic<std::int64_t> late_changes_{0}, dropped_{0}, openings_{0}, rests_{0};
  std::atomic<std::int64_t> first_sound_ns_{0}, latest_sound_ns_{0};
  std::atomic<machine::TimerTime> latest_sound_at_{-1};
};

}  // namespace sound_test

namespace machine::posix {

class SdlSpeakerProbe {
 public:
  // Waits until the first opening has succeeded or failed; true with a device.
  static bool WaitUntilOpen(SdlSpeaker& speaker) { return speaker.WaitUntilOpen(); }
  // The device is open now (not resting, not absent).
  static bool DeviceOpen(const SdlSpeaker& speaker) {
    return speaker.state_.load() == SdlSpeaker::kOpen;
  }
  static void Watch(SdlSpeaker& speaker, sound_test::SpeakerCounts& counts) {
    speaker.timeline_.Watch(&counts);
  }
};

}  // namespace machine::posix
