// The speaker on Windows: the square wave rendered at 48 kHz by the shared
// band-limited renderer and played through WASAPI in shared mode, driven by
// the audio engine's buffer event.
//
// Timing and drift are the speaker timeline's (speaker_timeline.h), as on
// Linux: changes come stamped on the tone clock's timeline and are rendered
// kRenderDelay behind the present, on the performance counter.
//
// Rest (speaker_silence.h): once the speaker has been silent for rest_after
// the stream is stopped and the device released, so the program is quiet
// while it waits for an answer; the next change opens it again. No device
// (none, or one that refuses the format): every change is dropped, the run
// goes on timed by the tone clock, silent.
//
// The end. Drain waits until the device's clock says the sound up to the
// last change has been played, woken by each buffer the device thread
// renders (render_progress.h), for at most kDrainLimit.
#pragma once
#include <windows.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>

#include "machine/native/render_progress.h"
#include "machine/native/speaker_silence.h"
#include "machine/native/wave/queued_speaker.h"
#include "machine/native/wave/speaker_timeline.h"
#include "machine/native/wave/square_wave.h"
#include "machine/speaker.h"

struct IAudioClient;
struct IAudioClock;
struct IAudioRenderClient;

namespace machine::windows {

using wave::SquareWave;

class WasapiSpeaker final : public wave::QueuedSpeaker {
 public:
  static constexpr TimerTime kRenderDelay = 24 * kToneTickClocks;  // 41 ms
  static constexpr std::chrono::milliseconds kRestAfter = SpeakerSilence::kRestAfter;
  // The stream's buffer, asked of the audio engine.
  static constexpr std::int64_t kBufferHns = 200'000;  // 20 ms
  // Drain's bound, for a device that plays on and for one that stalled: the
  // sound up to the last change must have been played by the device (its
  // clock says so), not only handed to it.
  static constexpr std::chrono::milliseconds kDrainLimit{250};

  explicit WasapiSpeaker(std::chrono::milliseconds rest_after = kRestAfter);
  ~WasapiSpeaker() override;
  WasapiSpeaker(const WasapiSpeaker&) = delete;
  WasapiSpeaker& operator=(const WasapiSpeaker&) = delete;

  void Drain() override;

 private:
  enum State : int { kIdle, kOpen, kAbsent };

  void Queue(const SpeakerChange& c) override;
  void RunDevice();
  bool OpenDevice();
  void CloseDevice();
  // Renders what the engine has room for; false when the device failed.
  bool FillBuffer();
  void Render(float* out, int frames);
  void SetState(int state);

  struct QueueSource {
    WasapiSpeaker* speaker;
    const SpeakerChange* Peek();
    void Pop();
    SpeakerChange held{};
    bool holding = false;
  };

  std::mutex mutex_;  // the queue and the end
  std::condition_variable changed_;
  std::deque<SpeakerChange> queue_;
  bool ending_ = false;
  std::atomic<int> state_{kIdle};
  std::atomic<TimerTime> played_to_{0};  // the device's clock, on the timeline
  SpeakerSilence silence_;               // noted by the producer, read by the device thread
  RenderProgress progress_;              // Drain waits on the device thread's buffers

  // The device thread's own.
  IAudioClient* client_ = nullptr;
  IAudioRenderClient* render_ = nullptr;
  IAudioClock* clock_ = nullptr;
  std::uint64_t clock_hz_ = 0;
  std::int64_t frames_written_ = 0;  // since the device opened
  HANDLE buffer_event_ = nullptr;
  UINT32 buffer_frames_ = 0;
  int channels_ = 1;
  wave::SpeakerTimeline timeline_{kRenderDelay};
  std::thread device_thread_;
};

}  // namespace machine::windows
