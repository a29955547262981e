// When a speaker lets its device rest, and how a Drain waits on the render
// thread: the decision on the changes as queued, and the wait on the
// thread's buffers and the device's state.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "machine/native/render_progress.h"
#include "machine/native/speaker_silence.h"

namespace {

using machine::RenderProgress;
using machine::SpeakerChange;
using machine::SpeakerSilence;
using Step = SpeakerSilence::Step;
using namespace std::chrono_literals;

constexpr std::int64_t kMsNs = 1'000'000;

TEST(SpeakerSilence, RestsOnceSilentForItsTimeWithTheEndRendered) {
  struct Case {
    const char* what;
    SpeakerChange::Kind last;  // queued at 1000 ms, after a gate on
    std::int64_t now_ms;
    bool rendered_whole;
    Step::Kind kind;
    std::int64_t until_ms;
  };
  for (const Case c : {
           Case{"sounding", SpeakerChange::kDivisor, 5000, true, Step::kWaitForChange, 0},
           Case{"silent a while", SpeakerChange::kGateOff, 1400, true, Step::kWaitUntil, 1500},
           Case{"silent long enough", SpeakerChange::kGateOff, 1500, true, Step::kRest, 0},
           Case{"the end not yet rendered", SpeakerChange::kGateOff, 1700, false, Step::kWaitUntil,
                2200},
           Case{"prepared, the gate still on", SpeakerChange::kPrepare, 5000, true,
                Step::kWaitForChange, 0},
       }) {
    SpeakerSilence silence(500ms);
    silence.Noted({10, SpeakerChange::kGateOn, 0}, 0);
    silence.Noted({20, c.last, 0}, 1000 * kMsNs);
    const Step step = silence.Next(c.now_ms * kMsNs, c.rendered_whole);
    EXPECT_EQ(step.kind, c.kind) << c.what;
    if (c.kind == Step::kWaitUntil) {
      EXPECT_EQ(step.until_ns, c.until_ms * kMsNs) << c.what;
    }
    EXPECT_EQ(silence.last_change_at(), 20) << c.what;
  }
}

// A render thread whose device takes `coming` to open, then renders
// `buffers` buffers.
class RenderThread {
 public:
  RenderThread(RenderProgress& progress, std::chrono::milliseconds coming, int buffers)
      : thread_([this, &progress, coming, buffers] {
          std::this_thread::sleep_for(coming);
          open_.store(true);
          progress.Signal();
          for (int i = 1; i <= buffers; ++i) {
            rendered_.store(i);
            progress.Rendered();
          }
        }) {}
  ~RenderThread() { thread_.join(); }

  std::atomic<bool> open_{false};
  std::atomic<int> rendered_{0};

 private:
  std::thread thread_;
};

// Done once the thread's last buffer is in, well within the bound; a device
// still opening is no stall, however short the stall allowed while buffers
// are due.
TEST(RenderProgress, ADrainEndsWithTheLastBufferAndWaitsOutADeviceStillOpening) {
  struct Case {
    std::chrono::milliseconds coming;
    int buffers;
    std::chrono::milliseconds stall;
  };
  for (const Case c : {Case{0ms, 200, 60s}, Case{20ms, 0, 1ms}}) {
    RenderProgress progress;
    RenderThread thread(progress, c.coming, c.buffers);
    using Look = RenderProgress::Look;
    const bool done = progress.Wait(
        [&] {
          if (!thread.open_.load()) return Look::kDeviceComing;
          return thread.rendered_.load() == c.buffers ? Look::kDone : Look::kRendering;
        },
        60s, c.stall);
    EXPECT_TRUE(done) << c.coming.count();
  }
}

}  // namespace
