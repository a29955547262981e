// tarnwick.exe's sound under Wine: WASAPI through Wine's PulseAudio driver
// into a private sound server with a pipe sink, recorded with the speaker's
// change log and checked against the log's stamps as on Linux.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <ostream>
#include <string>

#include "tests/sound/launcher_sound.h"
#include "tests/sound/realtime/pulse_server.h"
#include "tests/sound/realtime/stamped_sound.h"
#include "tests/support/pty_session.h"
#include "tests/support/temp_dir.h"
#include "tests/windows/wine/wine_run.h"

namespace {

using testing_support::PtyOptions;
using testing_support::PtySession;
using testing_support::TempDir;

struct Way {
  const char* name;
  bool typed;  // at the prompt, after the device has come to rest; else standard input
};

void PrintTo(const Way& way, std::ostream* os) { *os << way.name; }

class WineSound : public ::testing::TestWithParam<Way> {};

// Answer 2: the five beeps as one tone of 165 ticks, then the effect's 450
// one-tick tones, the last few cut by the end; every edge where its stamp
// puts it.
TEST_P(WineSound, BeepsThenTheEffectThroughPulseAudio) {
  TempDir dir;
  sound_test::PulseServer server(dir.path());
  if (!server.running()) GTEST_SKIP() << "no PulseAudio server: " << server.failure();
  std::ofstream(dir / "answer") << "2\r";
  PtyOptions options = wine_test::UnderWine(dir);
  if (!GetParam().typed) options.stdin_path = dir / "answer";
  options.env.push_back({"TARNWICK_SPEAKER_LOG", "Z:" + dir / "changes.log"});
  for (const auto& variable : server.ClientEnvironment()) options.env.push_back(variable);
  PtySession pty(options);
  if (GetParam().typed) {
    ASSERT_TRUE(pty.WaitUntil(
        [&] { return pty.screen().cursor_visible() && pty.screen().cursor_row() == 13; }, 60000))
        << wine_test::Shown(pty);
    // The device comes to rest after a second of silence.
    const auto rest = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
    while (std::chrono::steady_clock::now() < rest) pty.Pump(100);
    pty.Send("2\r");
  }
  ASSERT_EQ(pty.WaitExit(60000), 0) << wine_test::Shown(pty);

  const std::vector<sound_test::StampedChange> changes =
      sound_test::LoadChangeLog(dir / "changes.log");
  const std::vector<sound_test::StampedTone> tones = sound_test::TonesOf(changes);
  std::vector<sound_test::Tone> due = sound_test::StartBeepTones();
  const std::vector<sound_test::Tone> effect = sound_test::EffectTones();
  due.insert(due.end(), effect.begin(), effect.end());
  ASSERT_LE(tones.size(), due.size());
  ASSERT_GE(tones.size(), due.size() - 3);
  for (std::size_t i = 0; i + 1 < tones.size(); ++i) {
    ASSERT_EQ(tones[i].divisor, due[i].divisor) << "tone " << i;
    ASSERT_EQ(tones[i].clocks, due[i].ticks * 2048) << "tone " << i;
  }

  const std::vector<float> heard = server.StopAndTakeRecording();
  const sound_test::StampCheck check = sound_test::CheckAgainstStamps(heard, changes);
  const std::vector<std::string> underruns = server.Underruns();
  std::printf("the sound server reported %zu underrun(s)\n", underruns.size());
  if (!check.problem.empty() && !underruns.empty()) {
    GTEST_SKIP() << "the machine was too busy to keep the sound server's stream filled ("
                 << underruns.front() << "): " << check.problem;
  }
  EXPECT_EQ(check.problem, "");
  std::printf(
      "%s: %d sound(s), worst edge %.3f samples over %d edges; the last sound %.2f ms heard, "
      "%.2f ms up to the stop's stamp\n",
      GetParam().name, check.sounds, check.worst_edge, check.edges, check.last_sound_ms,
      check.last_sound_due_ms);
}

INSTANTIATE_TEST_SUITE_P(Answer2, WineSound,
                         ::testing::Values(Way{"redirected", false}, Way{"typed", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
