// The speaker on Windows: the square wave rendered at 48 kHz by the shared
// band-limited renderer and played through WASAPI in shared mode, driven by
// the audio engine's buffer event.
//
// Timing is the Linux speaker's: changes come stamped on the tone clock's
// timeline and are rendered a fixed delay (kRenderDelay) behind the present
// moment, anchored afresh on the performance counter whenever the speaker
// has been off for kQuietBeforeAnchor of the output's own samples, so the
// device's own clock never drifts from one sound to the next.
//
// Rest: once the speaker has been silent for rest_after the stream is
// stopped and the device released, so the program is quiet while it waits
// for an answer; the next change opens it again. No device (none, or one
// that refuses the format): every change is dropped, the run goes on timed
// by the tone clock, silent.
#pragma once
#include <windows.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>

#include "machine/native/wave/speaker_change_log.h"
#include "machine/native/wave/square_wave.h"
#include "machine/speaker.h"

struct IAudioClient;
struct IAudioClock;
struct IAudioRenderClient;

namespace machine::windows {

using wave::SquareWave;

class WasapiSpeaker final : public Speaker {
 public:
  static constexpr TimerTime kRenderDelay = 24 * kToneTickClocks;  // 41 ms
  static constexpr TimerTime kQuietBeforeAnchor = kTimerHz / 20;   // 50 ms
  static constexpr TimerTime kMaxLag = kTimerHz / 4;               // 250 ms
  static constexpr std::chrono::milliseconds kRestAfter{1000};
  // The stream's buffer, asked of the audio engine.
  static constexpr std::int64_t kBufferHns = 200'000;  // 20 ms
  // Drain's bound: the sound up to the last change must have been played
  // by the device (its clock says so), not only handed to it.
  static constexpr std::chrono::milliseconds kDrainLimit{250};

  explicit WasapiSpeaker(std::chrono::milliseconds rest_after = kRestAfter);
  ~WasapiSpeaker() override;
  WasapiSpeaker(const WasapiSpeaker&) = delete;
  WasapiSpeaker& operator=(const WasapiSpeaker&) = delete;

  void Prepare(TimerTime at) override { Push({at, SpeakerChange::kPrepare, 0}); }
  void SetDivisor(std::uint16_t divisor, TimerTime at) override {
    Push({at, SpeakerChange::kDivisor, divisor});
  }
  void SetGate(bool on, TimerTime at) override {
    Push({at, on ? SpeakerChange::kGateOn : SpeakerChange::kGateOff, 0});
  }
  void Drain() override;

 private:
  enum State : int { kIdle, kOpen, kAbsent };

  void Push(const SpeakerChange& c);
  void RunDevice();
  bool OpenDevice();
  void CloseDevice();
  // Renders what the engine has room for; false when the device failed.
  bool FillBuffer();
  void Render(float* out, int frames);

  struct QueueSource {
    WasapiSpeaker* speaker;
    const SpeakerChange* Peek();
    void Pop();
    SpeakerChange held{};
    bool holding = false;
  };

  const std::chrono::milliseconds rest_after_;
  std::mutex mutex_;  // the queue and the state below
  std::condition_variable changed_;
  std::deque<SpeakerChange> queue_;
  TimerTime last_change_at_ = 0;
  bool gate_on_ = false;
  bool ending_ = false;
  std::atomic<int> state_{kIdle};
  std::atomic<TimerTime> emitted_to_{0};
  std::atomic<TimerTime> played_to_{0};  // the device's clock, on the timeline
  wave::SpeakerChangeLog change_log_;

  // The device thread's own.
  IAudioClient* client_ = nullptr;
  IAudioRenderClient* render_ = nullptr;
  IAudioClock* clock_ = nullptr;
  std::uint64_t clock_hz_ = 0;
  std::int64_t frames_written_ = 0;  // since the device opened
  HANDLE buffer_event_ = nullptr;
  UINT32 buffer_frames_ = 0;
  int channels_ = 1;
  SquareWave wave_;
  bool anchored_ = false;
  std::thread device_thread_;
};

}  // namespace machine::windows
