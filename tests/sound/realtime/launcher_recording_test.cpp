// The built launcher in a pseudo-terminal with SDL's disk driver: the
// recording of what would have been heard, analysed. These runs keep time
// on the real clock, so they run alone (RUN_SERIAL).
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <ostream>
#include <string>

#include "tests/sound/launcher_sound.h"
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
  bool typed;  // at the terminal, once the prompt waits; else standard input
};

void PrintTo(const Way& way, std::ostream* os) { *os << way.name; }

class LauncherRecording : public ::testing::TestWithParam<Way> {};

// Answer 2: one 2001.98 Hz tone of 283.2 ms, then the effect's 450 one-tick
// tones, every edge where the timer-clock timeline puts it. The end of the
// program silences the last two or three ticks still queued.
TEST_P(LauncherRecording, BeepsThenTheEffect) {
  TempDir dir;
  PtyOptions options;
  options.cwd = dir.path();
  options.env.push_back({"SDL_AUDIODRIVER", "disk"});
  options.env.push_back({"SDL_DISKAUDIOFILE", dir / "heard.raw"});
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

  const std::vector<float> s = sound_test::LoadRaw(dir / "heard.raw");
  const sound_test::SoundCheck check = sound_test::CheckBeepsAndEffect(s, 3);
  EXPECT_EQ(check.problem, "");
  EXPECT_NEAR(check.beep_hz, 1193180.0 / 596, 0.05);
  EXPECT_NEAR(check.beep_ms, 165 * 2048 / 1193.18, 0.02);
  EXPECT_LE(check.effect_ms, 450 * 2048 / 1193.18 + 0.02);
  EXPECT_GE(check.effect_ms, 447 * 2048 / 1193.18 - 0.02);
  std::printf(
      "%s: %d sound(s), beep %.3f Hz %.2f ms, effect %.2f ms, worst edge %.3f samples "
      "over %d edges\n",
      GetParam().name, check.sounds, check.beep_hz, check.beep_ms, check.effect_ms,
      check.worst_edge, check.edges);
}

INSTANTIATE_TEST_SUITE_P(Answer2, LauncherRecording,
                         ::testing::Values(Way{"typed", true}, Way{"redirected", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// No sound device: the same run, timed by the tone clock, silent, and
// nothing ALSA prints reaches the terminal.
TEST(LauncherWithoutSoundDevice, RunsTheSameSilent) {
  TempDir dir;
  PtyOptions options;
  options.cwd = dir.path();
  options.env.push_back({"SDL_AUDIODRIVER", "alsa"});
  std::ofstream(dir / "answer") << "2\r";
  options.stdin_path = dir / "answer";
  const auto start = std::chrono::steady_clock::now();
  PtySession pty(options);
  ASSERT_EQ(pty.WaitExit(20000), 0) << pty.output();
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const std::string screen = Screen(pty);
  EXPECT_TRUE(Contains(screen, kClosing)) << screen;
  EXPECT_FALSE(Contains(pty.output(), "ALSA")) << pty.output();
  // The beeps and all but the last ticks of the effect are waited for.
  EXPECT_GE(seconds, (165 + 447) * 2048 / 1193180.0);
}

}  // namespace
