// The built launcher in a pseudo-terminal, its sound recorded (through
// SDL's disk driver, and through a private PulseAudio server) together with
// the speaker's change log, and the recording checked against the log's
// stamps. These runs keep time on the real clock, so they run alone
// (RUN_SERIAL); a caller that falls behind leaves a gap between sounds,
// which the stamps show, and fails nothing.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <ostream>
#include <string>

#include "tests/sound/launcher_sound.h"
#include "tests/sound/realtime/pulse_server.h"
#include "tests/sound/realtime/stamped_sound.h"
#include "tests/sound/wave_analysis.h"
#include "tests/support/pty_session.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::PtyOptions;
using testing_support::PtySession;
using testing_support::TempDir;

std::string Screen(PtySession& pty) {
  std::string text;
  for (int row = 1; row <= pty.screen().rows(); ++row) text += pty.screen().RowText(row) + "\n";
  return text;
}

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

const char kClosing[] = "Gentlemen,  Start Your Engines!";

struct Way {
  const char* name;
  bool typed;         // at the terminal, once the prompt waits; else standard input
  bool sound_server;  // through PulseAudio; else SDL's disk driver
};

void PrintTo(const Way& way, std::ostream* os) { *os << way.name; }

class LauncherRecording : public ::testing::TestWithParam<Way> {};

// Answer 2: the five beeps as one 2001.98 Hz tone of 165 ticks, then the
// effect's 450 one-tick tones; the end of the program silences the last
// ticks still queued (at most three). Everything up to that stop is heard,
// every edge where its stamp puts it.
TEST_P(LauncherRecording, BeepsThenTheEffect) {
  TempDir dir;
  PtyOptions options;
  options.cwd = dir.path();
  options.env.push_back({"TARNWICK_SPEAKER_LOG", dir / "changes.log"});
  std::unique_ptr<sound_test::PulseServer> server;
  if (GetParam().sound_server) {
    if (sound_test::kTooSlowForASoundServer)
      GTEST_SKIP() << "the thread sanitizer slows the launcher too much";
    server = std::make_unique<sound_test::PulseServer>(dir.path());
    if (!server->running()) GTEST_SKIP() << "no PulseAudio server: " << server->failure();
    for (const auto& variable : server->ClientEnvironment()) options.env.push_back(variable);
  } else {
    options.env.push_back({"SDL_AUDIODRIVER", "disk"});
    options.env.push_back({"SDL_DISKAUDIOFILE", dir / "heard.raw"});
  }
  if (!GetParam().typed) {
    std::ofstream(dir / "answer") << "2\r";
    options.stdin_path = dir / "answer";
  }
  PtySession pty(options);
  if (GetParam().typed) {
    ASSERT_TRUE(pty.WaitUntil([&] {
      return pty.screen().cursor_visible() && pty.screen().cursor_row() == 13;
    })) << pty.output();
    pty.Send("2\r");
  }
  ASSERT_EQ(pty.WaitExit(20000), 0) << pty.output();
  const std::string screen = Screen(pty);
  EXPECT_TRUE(Contains(screen, kClosing)) << screen;
  EXPECT_FALSE(Contains(screen, "disk")) << screen;  // SDL's warning stays off the screen
  EXPECT_FALSE(Contains(pty.output(), "CRITICAL")) << pty.output();
  EXPECT_FALSE(Contains(pty.output(), "Sanitizer")) << pty.output();

  // What was stamped: the beeps and the effect in order, each tone its
  // whole length, the last one or few cut by the end.
  const std::vector<sound_test::StampedChange> changes =
      sound_test::LoadChangeLog(dir / "changes.log");
  const std::vector<sound_test::StampedTone> tones = sound_test::TonesOf(changes);
  std::vector<sound_test::Tone> due = sound_test::StartBeepTones();
  const std::vector<sound_test::Tone> effect = sound_test::EffectTones();
  due.insert(due.end(), effect.begin(), effect.end());
  ASSERT_LE(tones.size(), due.size());
  ASSERT_GE(tones.size(), due.size() - 3);
  for (std::size_t i = 0; i < tones.size(); ++i) {
    ASSERT_EQ(tones[i].divisor, due[i].divisor) << "tone " << i;
    if (i + 1 < tones.size()) {
      ASSERT_EQ(tones[i].clocks, due[i].ticks * 2048) << "tone " << i;
    }
  }
  ASSERT_EQ(changes.back().kind, sound_test::StampedChange::kGateOff);

  // What was heard.
  const std::vector<float> heard =
      server ? server->StopAndTakeRecording() : sound_test::LoadRaw(dir / "heard.raw");
  const sound_test::StampCheck check = sound_test::CheckAgainstStamps(heard, changes);
  if (server) {
    // Printed for every run: a run whose server never ran dry judges the
    // sound in full.
    const std::vector<std::string> underruns = server->Underruns();
    std::printf("the sound server reported %zu underrun(s)\n", underruns.size());
    if (!check.problem.empty() && !underruns.empty()) {
      GTEST_SKIP() << "the machine was too busy to keep the sound server's stream filled ("
                   << underruns.front() << "), so the recording holds silence the launcher "
                   << "never sent: " << check.problem;
    }
  }
  EXPECT_EQ(check.problem, "");
  std::printf(
      "%s: %d sound(s), worst edge %.3f samples over %d edges; the last sound %.2f ms heard, "
      "%.2f ms up to the stop's stamp\n",
      GetParam().name, check.sounds, check.worst_edge, check.edges, check.last_sound_ms,
      check.last_sound_due_ms);
}

INSTANTIATE_TEST_SUITE_P(Answer2, LauncherRecording,
                         ::testing::Values(Way{"typed", true, false},
                                           Way{"redirected", false, false},
                                           Way{"typed_through_pulseaudio", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// No sound device: the same run, timed by the tone clock, silent, and
// nothing ALSA prints reaches the terminal.
TEST(LauncherWithoutSoundDevice, RunsTheSameSilent) {
  TempDir dir;
  PtyOptions options;
  options.cwd = dir.path();
  options.env.push_back({"SDL_AUDIODRIVER", "alsa"});
  options.env.push_back({"TARNWICK_SPEAKER_LOG", dir / "changes.log"});
  std::ofstream(dir / "answer") << "2\r";
  options.stdin_path = dir / "answer";
  PtySession pty(options);
  ASSERT_EQ(pty.WaitExit(20000), 0) << pty.output();
  const std::string screen = Screen(pty);
  EXPECT_TRUE(Contains(screen, kClosing)) << screen;
  EXPECT_FALSE(Contains(pty.output(), "ALSA")) << pty.output();
  // The beeps and all but the last ticks of the effect are waited for: the
  // tone clock ran them, each on its own tick.
  const std::vector<sound_test::StampedTone> tones =
      sound_test::TonesOf(sound_test::LoadChangeLog(dir / "changes.log"));
  ASSERT_GE(tones.size(), 452u);
  std::int64_t clocks = 0;
  for (std::size_t i = 0; i + 1 < tones.size(); ++i) clocks += tones[i].clocks;
  EXPECT_GE(clocks, (165 + 446) * 2048);
}

}  // namespace
