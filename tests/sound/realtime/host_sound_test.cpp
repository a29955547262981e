// The host's tone clock thread and SDL speaker, alone and under the tone
// generator, with SDL's disk driver recording what would be heard. Built
// with ThreadSanitizer, these runs check the tick thread, the audio
// callback and the caller against each other.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "launcher/engine_start_sound.h"
#include "machine/host/sdl_speaker.h"
#include "machine/host/tone_clock_thread.h"
#include "machine/sim/sim_machine.h"
#include "machine/sim/sim_speaker.h"
#include "runtime/sound/tone_generator.h"
#include "tests/sound/forwarding_tone_clock.h"
#include "tests/sound/launcher_sound.h"
#include "tests/sound/wave_analysis.h"

namespace {

using machine::TimerTime;
using machine::host::SdlSpeaker;
using machine::host::TimerNow;
using machine::host::ToneClockThread;

std::string TempPath(const std::string& name) {
  const char* dir = std::getenv("TMPDIR");
  return std::string(dir ? dir : "/tmp") + "/tarnwick-sound-" + std::to_string(::getpid()) + "-" +
         name;
}

// The tick routine sees the clock through this.
ToneClockThread* g_clock = nullptr;
std::vector<TimerTime> g_stamps;
std::size_t g_stop_after = 0;

void RecordTick() {
  g_stamps.push_back(g_clock->Stamp());
  if (g_stamps.size() == g_stop_after) g_clock->Stop();
}

// Makes the clock record each tick's stamp and stop itself after `ticks`.
void RecordTicks(ToneClockThread& clock, std::size_t ticks) {
  g_clock = &clock;
  g_stamps.clear();
  g_stamps.reserve(400);
  g_stop_after = ticks;
  clock.SetTickRoutine(RecordTick);
}

TEST(ToneClockThread, TicksOnExactTimesUntilStoppedFromInsideTheTick) {
  ToneClockThread clock;
  RecordTicks(clock, 300);
  clock.HoldTick();
  const TimerTime before = TimerNow();
  clock.Start();
  clock.ReleaseTick();
  const auto wall_start = std::chrono::steady_clock::now();
  while (clock.Running()) clock.WaitForTick();
  const double wall_ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wall_start)
          .count();
  std::this_thread::sleep_for(std::chrono::milliseconds(10));  // no tick after the stop
  clock.HoldTick();
  ASSERT_EQ(g_stamps.size(), 300u);
  clock.ReleaseTick();
  // The first tick at once, then one every 2048 timer clocks exactly.
  EXPECT_GE(g_stamps[0], before);
  EXPECT_LT(g_stamps[0] - before, 1193);  // within a millisecond
  for (std::size_t k = 1; k < g_stamps.size(); ++k) {
    ASSERT_EQ(g_stamps[k] - g_stamps[0], static_cast<TimerTime>(k) * 2048) << "tick " << k;
  }
  EXPECT_NEAR(wall_ms, 299 * 1.7164, 30);
  const ToneClockThread::Stats stats = clock.stats();
  EXPECT_EQ(stats.ticks, 300);
  std::printf("real-time %d, worst lateness %.3f ms, late wakes %lld\n", stats.real_time,
              stats.max_lateness_ns / 1e6, static_cast<long long>(stats.late_wakes));
}

TEST(ToneClockThread, TicksHeldOffRunAfterTheReleaseOnTheirOwnTimes) {
  ToneClockThread clock;
  RecordTicks(clock, 40);
  clock.HoldTick();
  clock.Start();
  clock.ReleaseTick();
  clock.WaitForTick();
  clock.HoldTick();
  const std::size_t held_at = g_stamps.size();
  std::this_thread::sleep_for(std::chrono::milliseconds(12));  // about 7 ticks fall due
  EXPECT_EQ(g_stamps.size(), held_at);
  clock.ReleaseTick();
  while (clock.Running()) clock.WaitForTick();
  ASSERT_EQ(g_stamps.size(), 40u);
  for (std::size_t k = 2; k < g_stamps.size(); ++k) {
    ASSERT_EQ(g_stamps[k] - g_stamps[k - 1], 2048) << "tick " << k;
  }
}

// A tone clock whose tick routine is run by the test's own, which can make
// one tick late (as a busy machine makes the thread wake late).
class SlowTickClock final : public testing_support::ForwardingToneClock {
 public:
  explicit SlowTickClock(ToneClockThread& inner) : ForwardingToneClock(inner) { the_ = this; }
  void SetTickRoutine(TickRoutine r) override {
    routine_ = r;
    inner().SetTickRoutine(&SlowTickClock::Tick);
  }

  int slow_tick = -1;  // this tick (from 0) takes 10 ms
  int ticks = 0;

 private:
  static void Tick() {
    if (the_->ticks++ == the_->slow_tick)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    the_->routine_();
  }
  static SlowTickClock* the_;
  TickRoutine routine_ = nullptr;
};
SlowTickClock* SlowTickClock::the_ = nullptr;

// A tick that comes 10 ms late leaves six ticks overdue with only two tones
// queued; run one after another they would empty the queue and stop the
// clock. Each overdue tick lets the waiting caller queue its next tone
// first, so the sound goes on with no gap, every tone on its own tick.
TEST(ToneClockThread, OverdueTicksLetTheCallerKeepUp) {
  machine::sim::SimMachine sim;
  ToneClockThread thread;
  SlowTickClock clock(thread);
  machine::sim::SimSpeaker speaker;  // changes arrive with the tick held
  sim.machine.tone_clock = &clock;
  sim.machine.speaker = &speaker;
  tarnwick::InitToneGenerator();
  clock.slow_tick = 20;
  constexpr int kTones = 80;
  for (int i = 0; i < kTones; ++i) {
    tarnwick::PlayTone(static_cast<std::int16_t>(1000 + 10 * i), 0.06f);
  }
  tarnwick::WaitForTonesToEnd();
  tarnwick::ShutdownToneGenerator();
  const ToneClockThread::Stats stats = thread.stats();
  EXPECT_GE(stats.late_wakes, 1);
  EXPECT_GE(stats.handoffs, 4);
  int prepares = 0;
  for (const auto& e : speaker.events)
    prepares += e.kind == machine::sim::SimSpeaker::Kind::kPrepare;
  EXPECT_EQ(prepares, 1);  // the clock never fell idle
  const auto runs = speaker.Runs(speaker.events.back().at);
  ASSERT_EQ(runs.size(), static_cast<std::size_t>(kTones));
  for (int i = 0; i < kTones; ++i) {
    EXPECT_EQ(runs[i].to - runs[i].from, 2048) << "tone " << i;
    if (i > 0) {
      EXPECT_EQ(runs[i].from, runs[i - 1].to) << "tone " << i;
    }
  }
}

// Standard error goes to a file for the test's length.
class CaptureStandardError {
 public:
  explicit CaptureStandardError(const std::string& path) : path_(path) {
    std::fflush(stderr);
    saved_ = ::dup(STDERR_FILENO);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(fd, STDERR_FILENO);
    ::close(fd);
  }
  std::string Stop() {
    std::fflush(stderr);
    ::dup2(saved_, STDERR_FILENO);
    ::close(saved_);
    std::ifstream in(path_);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::remove(path_.c_str());
    return text;
  }

 private:
  std::string path_;
  int saved_ = -1;
};

TEST(SdlSpeaker, NoSoundDeviceIsSilentAndPrintsNothing) {
  // This machine has no sound card: ALSA fails and, left alone, prints
  // about eight lines while SDL opens the device.
  ::setenv("SDL_AUDIODRIVER", "alsa", 1);
  CaptureStandardError capture(TempPath("stderr"));
  bool has_device = true;
  {
    SdlSpeaker speaker;
    has_device = speaker.WaitUntilOpen();
    speaker.Prepare(TimerNow());
    speaker.SetGate(true, TimerNow());
    speaker.SetDivisor(596, TimerNow());
    speaker.Drain();
  }
  const std::string printed = capture.Stop();
  ::unsetenv("SDL_AUDIODRIVER");
  if (has_device) GTEST_SKIP() << "this machine has a sound device";
  EXPECT_EQ(printed, "");
}

// The tone generator on the host's clock and speaker, the rest of the
// machine simulated.
class HostSound : public ::testing::Test {
 protected:
  void SetUp() override {
    recording_ = TempPath("recording.raw");
    ::setenv("SDL_AUDIODRIVER", "disk", 1);
    ::setenv("SDL_DISKAUDIOFILE", recording_.c_str(), 1);
    speaker_ = std::make_unique<SdlSpeaker>();
    ASSERT_TRUE(speaker_->WaitUntilOpen());
    sim_.machine.tone_clock = &clock_;
    sim_.machine.speaker = speaker_.get();
    tarnwick::InitToneGenerator();
  }
  void TearDown() override {
    tarnwick::ShutdownToneGenerator();
    speaker_.reset();
    ::unsetenv("SDL_AUDIODRIVER");
    ::unsetenv("SDL_DISKAUDIOFILE");
    std::remove(recording_.c_str());
  }
  std::vector<float> Recording() {
    tarnwick::ShutdownToneGenerator();  // drains the speaker and closes the file
    return sound_test::LoadRaw(recording_);
  }

  std::string recording_;
  machine::sim::SimMachine sim_;
  ToneClockThread clock_;
  std::unique_ptr<SdlSpeaker> speaker_;
};

TEST_F(HostSound, BeepsAndEffectSoundExactlyOnTheTimerClockTimeline) {
  tarnwick::PlayStartBeeps();
  tarnwick::PlayEngineStartEffect();
  tarnwick::WaitForTonesToEnd();
  const SdlSpeaker::Stats stats = speaker_->stats();
  const std::vector<float> s = Recording();
  const sound_test::SoundCheck check = sound_test::CheckBeepsAndEffect(s, 0);
  EXPECT_EQ(check.problem, "");
  EXPECT_EQ(check.sounds, 1);  // the effect follows the beeps with no gap
  EXPECT_NEAR(check.beep_hz, 1193180.0 / 596, 0.05);
  EXPECT_NEAR(check.effect_ms, 450 * 2048 / 1193.18, 0.02);
  EXPECT_EQ(stats.late_changes, 0);
  EXPECT_EQ(stats.dropped, 0);
  std::printf("worst edge %.3f samples over %d edges; %lld callbacks\n", check.worst_edge,
              check.edges, static_cast<long long>(stats.callbacks));
}

TEST_F(HostSound, ZeroDurationCutsTheToneOffAtOnce) {
  tarnwick::PlayTone(2000, 20.0f);  // 660 ticks, 1.13 s
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const TimerTime asked = TimerNow();
  tarnwick::PlayTone(2000, 0.0f);
  const TimerTime done = TimerNow();
  EXPECT_FALSE(tarnwick::ToneClockRunning());
  const SdlSpeaker::Stats stats = speaker_->stats();
  const std::vector<float> s = Recording();
  const std::vector<sound_test::Sound> sounds = sound_test::FindSounds(s, 60);
  ASSERT_EQ(sounds.size(), 1u);
  // The sound's first sample shows the clock's start; its end the stop.
  const double start_at = static_cast<double>(stats.first_sound_at);
  const double length_clocks = (sounds[0].offset - sounds[0].onset) / sound_test::kSamplesPerClock;
  EXPECT_GE(start_at + length_clocks, static_cast<double>(asked) - 60);
  EXPECT_LE(start_at + length_clocks, static_cast<double>(done) + 60);
}

TEST_F(HostSound, SoundsApartAreEachAnchoredAfresh) {
  tarnwick::PlayTone(2000, 1.0f);
  tarnwick::WaitForTonesToEnd();
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  const TimerTime second = TimerNow();
  tarnwick::PlayTone(1000, 1.0f);
  tarnwick::WaitForTonesToEnd();
  const SdlSpeaker::Stats stats = speaker_->stats();
  const std::vector<float> s = Recording();
  const std::vector<sound_test::Sound> sounds = sound_test::FindSounds(s, 60);
  ASSERT_EQ(sounds.size(), 2u);
  for (const sound_test::Sound& sound : sounds) {
    EXPECT_NEAR(sound.offset - sound.onset, 33 * sound_test::kTickSamples, 0.5);
  }
  EXPECT_GE(stats.anchors, 1);
  EXPECT_EQ(stats.late_changes, 0);
  // The gap is what the caller waited, give or take the device's drift over
  // it and a tick.
  const double gap_ms = (sounds[1].onset - sounds[0].offset) / 48.0;
  EXPECT_NEAR(gap_ms, 150, 15);
  (void)second;
}

}  // namespace
