// The speaker's timeline against a simulated sound device whose sample
// clock drifts from the tone clock's, that stalls, or that opens late: where
// each sound lands in the output, found again in the samples.
#include "machine/native/wave/speaker_timeline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/sound/wave_analysis.h"

namespace {

using machine::kTimerHz;
using machine::SpeakerChange;
using machine::TimerTime;
using machine::wave::SpeakerTimeline;
using sound_test::kKernelDelay;
using sound_test::kSamplesPerClock;

constexpr TimerTime kDelay = 7 * 2048;
constexpr int kBuffer = 144;
constexpr TimerTime kMs = kTimerHz / 1000;
constexpr TimerTime kStart = 10 * kTimerHz;

struct VectorSource {
  const std::vector<SpeakerChange>& changes;
  std::size_t next = 0;
  const SpeakerChange* Peek() { return next < changes.size() ? &changes[next] : nullptr; }
  void Pop() { ++next; }
};

// A 1 kHz tone from `at` for `length`.
void AddTone(std::vector<SpeakerChange>& changes, TimerTime at, TimerTime length) {
  changes.push_back({at, SpeakerChange::kPrepare, 0});
  changes.push_back({at, SpeakerChange::kGateOn, 0});
  changes.push_back({at, SpeakerChange::kDivisor, 1193});
  changes.push_back({at + length, SpeakerChange::kGateOff, 0});
}

// A device that asks for one buffer after another, its sample clock running
// `drift` fast (negative: slow) against the timeline.
class Device {
 public:
  explicit Device(double drift, TimerTime start = kStart) : drift_(drift), start_(start) {}

  // Renders the buffers due until `until` (the timeline).
  void RunUntil(TimerTime until, VectorSource& source) {
    for (TimerTime now = Now(); now < until; now = Now()) {
      asked_at_.push_back(now);
      out_.resize(out_.size() + kBuffer);
      timeline_.Render(&out_[out_.size() - kBuffer], kBuffer, now, source);
    }
  }
  // Asks for nothing for `clocks`.
  void Stall(TimerTime clocks) { stalled_ += clocks; }

  // Where timeline time t would be heard (its step's centre, kernel delay
  // left out) on a device whose every buffer showed the present less the
  // render delay.
  double Ideal(TimerTime t) const {
    std::size_t k = 0;
    while (k + 1 < asked_at_.size() && asked_at_[k + 1] - kDelay <= t) ++k;
    return static_cast<double>(k * kBuffer) +
           static_cast<double>(t - (asked_at_[k] - kDelay)) * kSamplesPerClock;
  }
  std::vector<sound_test::Sound> Sounds() const { return sound_test::FindSounds(out_, 100); }

 private:
  TimerTime Now() const {
    const double clocks = static_cast<double>(asked_at_.size() * kBuffer) / kSamplesPerClock;
    return start_ + static_cast<TimerTime>(std::llround(clocks / (1 + drift_))) + stalled_;
  }

  const double drift_;
  const TimerTime start_;
  TimerTime stalled_ = 0;
  SpeakerTimeline timeline_{kDelay};
  std::vector<float> out_;
  std::vector<TimerTime> asked_at_;
};

constexpr double kHalfTick = 1024 * kSamplesPerClock;

// A silent timeline follows the present within half a tick; a sounding one
// keeps its own samples, so each sound keeps its length.
TEST(SpeakerTimeline, ASoundAfterASilenceStartsTheDelayAfterItsStampWhateverTheDriftBefore) {
  for (const double drift : {-0.02, 0.02}) {
    std::vector<SpeakerChange> changes;
    const TimerTime first = kStart + 100 * kMs, second = first + 1200 * kMs;
    AddTone(changes, first, 1000 * kMs);
    AddTone(changes, second, 200 * kMs);
    VectorSource source{changes};
    Device device(drift);
    device.RunUntil(second + 400 * kMs, source);
    const std::vector<sound_test::Sound> sounds = device.Sounds();
    ASSERT_EQ(sounds.size(), 2u) << drift;
    EXPECT_NEAR(sounds[0].onset - kKernelDelay, device.Ideal(first), kHalfTick + 1) << drift;
    EXPECT_NEAR(sounds[1].onset - kKernelDelay, device.Ideal(second), kHalfTick + 1) << drift;
    EXPECT_NEAR(sounds[0].offset - sounds[0].onset, 1000 * kMs * kSamplesPerClock, 1) << drift;
    EXPECT_NEAR(sounds[1].offset - sounds[1].onset, 200 * kMs * kSamplesPerClock, 1) << drift;
  }
}

TEST(SpeakerTimeline, SoundsCloserThanTheQuietKeepTheirGap) {
  std::vector<SpeakerChange> changes;
  const TimerTime first = kStart + 100 * kMs, second = first + 220 * kMs;
  static_assert(20 * kMs < SpeakerTimeline::kQuietBeforeAnchor);
  AddTone(changes, first, 200 * kMs);
  AddTone(changes, second, 200 * kMs);
  VectorSource source{changes};
  Device device(0.02);
  device.RunUntil(second + 400 * kMs, source);
  const std::vector<sound_test::Sound> sounds = device.Sounds();
  ASSERT_EQ(sounds.size(), 2u);
  EXPECT_NEAR(sounds[1].onset - sounds[0].onset, (second - first) * kSamplesPerClock, 1);
}

// A stall longer than kMaxLag brings the timeline back to the present at
// once; a shorter one delays the rest of the sound, which keeps its length.
TEST(SpeakerTimeline, AStallPastTheLagLimitIsCaughtUpAtOnce) {
  struct Case {
    TimerTime stall;
    bool caught_up;
  };
  for (const Case c : {Case{300 * kMs, true}, Case{100 * kMs, false}}) {
    static_assert(100 * kMs < SpeakerTimeline::kMaxLag && 300 * kMs > SpeakerTimeline::kMaxLag);
    std::vector<SpeakerChange> changes;
    const TimerTime from = kStart + 100 * kMs, length = 1500 * kMs;
    AddTone(changes, from, length);
    VectorSource source{changes};
    Device device(0);
    device.RunUntil(from + 500 * kMs, source);
    device.Stall(c.stall);
    device.RunUntil(from + length + c.stall + 400 * kMs, source);
    const std::vector<sound_test::Sound> sounds = device.Sounds();
    ASSERT_EQ(sounds.size(), 1u) << c.stall;
    if (c.caught_up) {
      EXPECT_NEAR(sounds[0].offset - kKernelDelay, device.Ideal(from + length), 1) << c.stall;
    } else {
      EXPECT_NEAR(sounds[0].offset - sounds[0].onset, length * kSamplesPerClock, 1) << c.stall;
    }
  }
}

// The device's first buffer comes after the sound's stamp is past (a device
// slow to open): the sound starts at once and is heard whole.
TEST(SpeakerTimeline, ALateDeviceDelaysASoundAndCutsNoneOfIt) {
  std::vector<SpeakerChange> changes;
  const TimerTime from = kStart - kDelay - 30 * kMs, length = 200 * kMs;
  AddTone(changes, from, length);
  VectorSource source{changes};
  Device device(0);
  device.RunUntil(kStart + length + 200 * kMs, source);
  const std::vector<sound_test::Sound> sounds = device.Sounds();
  ASSERT_EQ(sounds.size(), 1u);
  EXPECT_NEAR(sounds[0].onset, kKernelDelay, 1);
  EXPECT_NEAR(sounds[0].offset - sounds[0].onset, length * kSamplesPerClock, 1);
}

}  // namespace
