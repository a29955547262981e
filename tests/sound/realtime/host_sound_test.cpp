// The host's tone clock thread and SDL speaker, alone and under the tone
// generator, with SDL's disk driver recording what would be heard. Built
// with ThreadSanitizer, these runs check the tick thread, the audio
// callback and the caller against each other.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "launcher/engine_start_sound.h"
#include "machine/posix/sound/sdl_speaker.h"
#include "machine/posix/system/monotonic_clock.h"
#include "machine/posix/system/tone_clock_thread.h"
#include "machine/sim/sim_machine.h"
#include "machine/sim/sim_speaker.h"
#include "runtime/sound/tone_generator.h"
#include "tests/sound/forwarding_tone_clock.h"
#include "tests/sound/launcher_sound.h"
#include "tests/sound/realtime/pulse_server.h"
#include "tests/sound/realtime/speaker_probe.h"
#include "tests/sound/realtime/stamped_sound.h"
#include "tests/sound/wave_analysis.h"
#include "tests/support/temp_dir.h"

namespace {

using machine::TimerTime;
using machine::posix::SdlSpeaker;
using machine::posix::SdlSpeakerProbe;
using machine::posix::TimerNow;
using machine::posix::ToneClockThread;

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
  const TimerTime started = clock.Stamp();  // the start's own time, inside the hold
  const TimerTime after = TimerNow();
  clock.ReleaseTick();
  while (clock.Running()) clock.WaitForTick();
  std::this_thread::sleep_for(std::chrono::milliseconds(10));  // no tick after the stop
  clock.HoldTick();
  ASSERT_EQ(g_stamps.size(), 300u);
  clock.ReleaseTick();
  // The first tick at the start's moment, however late the thread woke,
  // then one every 2048 timer clocks exactly (the thread catches up).
  EXPECT_GE(started, before);
  EXPECT_LE(started, after);
  EXPECT_EQ(g_stamps[0], started);
  const ToneClockThread::Stats stats = clock.stats();
  for (std::size_t k = 1; k < g_stamps.size() && stats.skips == 0; ++k) {
    ASSERT_EQ(g_stamps[k] - g_stamps[0], static_cast<TimerTime>(k) * 2048) << "tick " << k;
  }
  EXPECT_EQ(stats.ticks, 300);
  std::printf("real-time %d, worst lateness %.3f ms, late ticks %lld, %lld run by the caller\n",
              stats.real_time, stats.max_lateness_ns / 1e6,
              static_cast<long long>(stats.late_ticks), static_cast<long long>(stats.caller_ticks));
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
  // A change made in the hold falls at the first tick due and not run yet,
  // not at the present moment after it.
  const TimerTime held_stamp = clock.Stamp();
  EXPECT_LT(held_stamp + 2 * machine::kToneTickClocks, TimerNow());
  clock.ReleaseTick();
  while (clock.Running()) clock.WaitForTick();
  ASSERT_EQ(g_stamps.size(), 40u);
  if (clock.stats().skips != 0) GTEST_SKIP() << "the process was stopped for over 100 ms";
  for (std::size_t k = 2; k < g_stamps.size(); ++k) {
    ASSERT_EQ(g_stamps[k] - g_stamps[k - 1], 2048) << "tick " << k;
  }
  EXPECT_EQ(held_stamp, g_stamps[held_at]);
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
// queued. Run one after another they would empty the queue; the caller
// runs each overdue tick itself once it has queued its next tone. How
// often the caller keeps up is the scheduler's: wherever it falls behind,
// the clock stops and starts afresh; every tone still sounds its one tick
// on the tick's own time, in order.
TEST(ToneClockThread, OverdueTicksKeepEveryToneOnItsTick) {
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
  EXPECT_GE(stats.late_ticks, 1);
  std::vector<TimerTime> starts;
  for (const auto& e : speaker.events) {
    if (e.kind == machine::sim::SimSpeaker::Kind::kPrepare) starts.push_back(e.at);
  }
  const auto runs = speaker.Runs(speaker.events.back().at);
  ASSERT_EQ(runs.size(), static_cast<std::size_t>(kTones));
  int restarts = 0;
  for (int i = 0; i < kTones; ++i) {
    EXPECT_EQ(runs[i].divisor, 1193180 / (1000 + 10 * i)) << "tone " << i;
    EXPECT_EQ(runs[i].to - runs[i].from, 2048) << "tone " << i;
    if (i > 0 && runs[i].from != runs[i - 1].to) {
      // A gap only where the clock started afresh.
      EXPECT_GT(runs[i].from, runs[i - 1].to) << "tone " << i;
      EXPECT_NE(std::find(starts.begin(), starts.end(), runs[i].from), starts.end())
          << "tone " << i;
      ++restarts;
    }
  }
  // Every gap is at a fresh start; a fresh start may also fall right where
  // the last tone ended (the clock's schedule had not moved past it).
  EXPECT_LE(restarts + 1, static_cast<int>(starts.size()));
  std::printf("%lld caught up, %d restarts, worst lateness %.3f ms\n",
              static_cast<long long>(stats.caught_up), restarts, stats.max_lateness_ns / 1e6);
}

// A caller that the scheduler keeps from running for a while after one of
// its wakes: once woken, it takes 5 ms before it queues its next tone.
class LateCallerClock final : public testing_support::ForwardingToneClock {
 public:
  using ForwardingToneClock::ForwardingToneClock;
  void WaitForTick() override {
    if (woke_at != 0 && back_at == 0) back_at = TimerNow();
    inner().WaitForTick();
    if (++waits_ != late_wait) return;
    woke_at = TimerNow();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }

  int late_wait = 0;
  TimerTime woke_at = 0;  // when the late caller's wait returned
  TimerTime back_at = 0;  // when it waited again, its tone queued

 private:
  int waits_ = 0;
};

// One-tick tones keep two tones queued: a caller 5 ms late would find the
// clock stopped after two ticks. The tick after the late wake is left to it
// to come back (up to the headroom), so every tone still sounds on its own
// tick with no gap and the clock never starts afresh.
TEST(ToneClockThread, ACallerLateWithinTheHeadroomKeepsItsToneOnItsTick) {
  machine::sim::SimMachine sim;
  ToneClockThread thread;
  machine::sim::SimSpeaker speaker;
  LateCallerClock clock(thread);
  clock.late_wait = 30;
  sim.machine.tone_clock = &clock;
  sim.machine.speaker = &speaker;
  tarnwick::InitToneGenerator();
  constexpr int kTones = 80;
  for (int i = 0; i < kTones; ++i) {
    tarnwick::PlayTone(static_cast<std::int16_t>(1000 + 10 * i), 0.06f);
  }
  tarnwick::WaitForTonesToEnd();
  tarnwick::ShutdownToneGenerator();
  ASSERT_GT(clock.back_at, 0);
  // The tick that woke the late caller: the last one stamped before its wait returned.
  TimerTime woken_by = 0;
  for (const auto& e : speaker.events) {
    if (e.kind == machine::SpeakerChange::kDivisor && e.at <= clock.woke_at) woken_by = e.at;
  }
  if (clock.back_at > woken_by + machine::kToneTickClocks + machine::kCallerHeadroom) {
    GTEST_SKIP() << "the machine kept the caller away longer than the headroom: "
                 << (clock.back_at - woken_by) / 1193.18 << " ms";
  }
  const auto runs = speaker.Runs(speaker.events.back().at);
  ASSERT_EQ(runs.size(), static_cast<std::size_t>(kTones));
  for (int i = 0; i < kTones; ++i) {
    EXPECT_EQ(runs[i].divisor, 1193180 / (1000 + 10 * i)) << "tone " << i;
    EXPECT_EQ(runs[i].to - runs[i].from, 2048) << "tone " << i;
    if (i > 0) {
      EXPECT_EQ(runs[i].from, runs[i - 1].to) << "tone " << i;
    }
  }
  EXPECT_EQ(std::count_if(
                speaker.events.begin(), speaker.events.end(),
                [](const auto& e) { return e.kind == machine::sim::SimSpeaker::Kind::kPrepare; }),
            1);
  EXPECT_GE(thread.stats().caught_up, 1);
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
    has_device = SdlSpeakerProbe::WaitUntilOpen(speaker);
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
// machine simulated; every change the speaker gets is kept, and the
// recording is checked against those stamps.
class HostSound : public ::testing::Test {
 protected:
  void SetUp() override {
    recording_ = TempPath("recording.raw");
    ::setenv("SDL_AUDIODRIVER", "disk", 1);
    ::setenv("SDL_DISKAUDIOFILE", recording_.c_str(), 1);
    speaker_ = std::make_unique<SdlSpeaker>();
    ASSERT_TRUE(SdlSpeakerProbe::WaitUntilOpen(*speaker_));
    SdlSpeakerProbe::Watch(*speaker_, counts_);
    recorder_ = std::make_unique<sound_test::RecordingSpeaker>(*speaker_);
    sim_.machine.tone_clock = &clock_;
    sim_.machine.speaker = recorder_.get();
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
  const std::vector<sound_test::StampedChange>& Stamps() const { return recorder_->changes; }

  std::string recording_;
  machine::sim::SimMachine sim_;
  ToneClockThread clock_;
  sound_test::SpeakerCounts counts_;  // outlives the speaker
  std::unique_ptr<SdlSpeaker> speaker_;
  std::unique_ptr<sound_test::RecordingSpeaker> recorder_;
};

TEST_F(HostSound, BeepsAndEffectSoundOnTheirStamps) {
  tarnwick::PlayStartBeeps();
  tarnwick::PlayEngineStartEffect();
  tarnwick::WaitForTonesToEnd();
  const std::vector<float> s = Recording();
  const sound_test::SpeakerCounts::Stats stats = counts_.stats();
  // What was stamped: the beeps and every tone of the effect, each for its
  // whole length, in order.
  const std::vector<sound_test::StampedTone> tones = sound_test::TonesOf(Stamps());
  std::vector<sound_test::Tone> due = sound_test::StartBeepTones();
  const std::vector<sound_test::Tone> effect = sound_test::EffectTones();
  due.insert(due.end(), effect.begin(), effect.end());
  ASSERT_EQ(tones.size(), due.size());
  for (std::size_t i = 0; i < due.size(); ++i) {
    ASSERT_EQ(tones[i].divisor, due[i].divisor) << "tone " << i;
    ASSERT_EQ(tones[i].clocks, due[i].ticks * 2048) << "tone " << i;
  }
  // What was heard: all of it, every edge on its stamp.
  const sound_test::StampCheck check = sound_test::CheckAgainstStamps(s, Stamps());
  EXPECT_EQ(check.problem, "");
  EXPECT_EQ(stats.dropped, 0);
  std::printf("%d sound(s), worst edge %.3f samples over %d edges; %lld late changes\n",
              check.sounds, check.worst_edge, check.edges,
              static_cast<long long>(stats.late_changes));
}

TEST_F(HostSound, ZeroDurationCutsTheToneOffAtOnce) {
  tarnwick::PlayTone(2000, 20.0f);  // 660 ticks, 1.13 s
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const TimerTime asked = TimerNow();
  tarnwick::PlayTone(2000, 0.0f);
  const TimerTime done = TimerNow();
  EXPECT_FALSE(tarnwick::ToneClockRunning());
  const std::vector<float> s = Recording();
  // The first gate off after the tone began (the end of the run silences
  // the speaker again).
  const auto began = std::find_if(Stamps().begin(), Stamps().end(), [](const auto& c) {
    return c.kind == sound_test::StampedChange::kGateOn;
  });
  const auto stop = std::find_if(began, Stamps().end(), [](const auto& c) {
    return c.kind == sound_test::StampedChange::kGateOff;
  });
  ASSERT_NE(stop, Stamps().end());
  EXPECT_GE(stop->at, asked);
  EXPECT_LE(stop->at, done);
  const sound_test::StampCheck check = sound_test::CheckAgainstStamps(s, Stamps());
  EXPECT_EQ(check.problem, "");
  EXPECT_EQ(check.sounds, 1);
}

TEST_F(HostSound, SoundsApartEachSoundOnTheirStamps) {
  tarnwick::PlayTone(2000, 1.0f);
  tarnwick::WaitForTonesToEnd();
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  const TimerTime second = TimerNow();
  tarnwick::PlayTone(1000, 1.0f);
  tarnwick::WaitForTonesToEnd();
  const std::vector<float> s = Recording();
  const std::vector<sound_test::StampedSound> due = sound_test::SoundsOf(Stamps());
  ASSERT_EQ(due.size(), 2u);
  EXPECT_GE(due[1].from, static_cast<double>(second));  // the second starts when it is asked for
  for (const sound_test::StampedSound& sound : due) EXPECT_EQ(sound.to - sound.from, 33 * 2048);
  const sound_test::StampCheck check = sound_test::CheckAgainstStamps(s, Stamps());
  EXPECT_EQ(check.problem, "");
}

// Through a real sound server (the disk driver never rests): silent for a
// while, the device closes and the process is quiet; the next tone opens it
// again, and both sounds are on their stamps.
TEST(SdlSpeakerAtRest, ClosesWhenSilentAndOpensAgainForTheNextTone) {
  if (sound_test::kTooSlowForASoundServer) GTEST_SKIP() << "the thread sanitizer slows it too much";
  testing_support::TempDir dir;
  sound_test::PulseServer server(dir.path());
  if (!server.running()) GTEST_SKIP() << "no PulseAudio server: " << server.failure();
  server.UseInThisProcess();
  machine::sim::SimMachine sim;
  ToneClockThread clock;
  sound_test::SpeakerCounts counts;
  SdlSpeaker speaker(std::chrono::milliseconds(100));
  ASSERT_TRUE(SdlSpeakerProbe::WaitUntilOpen(speaker));
  SdlSpeakerProbe::Watch(speaker, counts);
  sound_test::RecordingSpeaker recorder(speaker);
  sim.machine.tone_clock = &clock;
  sim.machine.speaker = &recorder;
  tarnwick::InitToneGenerator();
  tarnwick::PlayTone(2000, 1.0f);
  tarnwick::WaitForTonesToEnd();
  for (int i = 0; i < 1000 && counts.stats().rests == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(counts.stats().rests, 1);
  EXPECT_FALSE(SdlSpeakerProbe::DeviceOpen(speaker));
  tarnwick::PlayTone(1000, 1.0f);
  tarnwick::WaitForTonesToEnd();
  tarnwick::ShutdownToneGenerator();
  const sound_test::SpeakerCounts::Stats stats = counts.stats();
  for (const char* name : {"PULSE_SERVER", "PULSE_SINK", "SDL_AUDIODRIVER"}) ::unsetenv(name);
  const std::vector<float> s = server.StopAndTakeRecording();
  EXPECT_EQ(stats.openings, 1);  // again, after the rest
  const sound_test::StampCheck check = sound_test::CheckAgainstStamps(s, recorder.changes);
  if (const std::vector<std::string> underruns = server.Underruns();
      !check.problem.empty() && !underruns.empty()) {
    GTEST_SKIP() << "the machine was too busy to keep the sound server's stream filled ("
                 << underruns.front() << "): " << check.problem;
  }
  EXPECT_EQ(check.problem, "");
  EXPECT_EQ(check.sounds, 2);
  std::printf(
      "second sound handed to the device %.2f ms after its stamp\n",
      (stats.latest_sound_ns - machine::TimerClocksToNanoseconds(stats.latest_sound_at)) / 1e6);
}

}  // namespace
