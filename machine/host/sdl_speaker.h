// The host's speaker: the square wave rendered to the user's sound device
// through SDL2's audio, 48 kHz mono.
//
// Timing. Changes arrive stamped on the tone clock's timeline and go to the
// audio callback through a lock-free ring. The callback renders a fixed
// delay (kRenderDelay) behind the present moment, so every change is already
// known when its samples are made, and the sound's timing is that of the
// stamps whatever the tone clock thread's wake-up jitter.
//
// Drift. The sound device's sample clock and the tone clock are not the
// same clock. Within one unbroken sound the samples follow the stamps
// exactly, so a device running fast or slow by d parts shortens or lengthens
// the delay by d times the sound's length (about 8 us over the effect for a
// typical 10 ppm device; SDL's disk driver, pacing itself by sleeps, ran
// 1.7 % slow here, 13 ms over the effect). Whenever the speaker has been off
// for kQuietBeforeAnchor, the renderer anchors the timeline afresh at the
// fixed delay, so the drift never adds up from one sound to the next. A device far behind (a stall
// longer than kMaxLag) is brought back at once. A device so fast that it overtakes the delay within
// one sound hears the changes it overtook at once instead of on time.
//
// No sound device (a server, an SSH session, CI): the opening fails, every
// change is dropped and the run goes on, timed by the tone clock, silent.
// SDL's own settings are honoured (SDL_AUDIODRIVER=disk with
// SDL_DISKAUDIOFILE records what would be heard). Whatever SDL and the audio
// libraries print while the device is opened and closed is kept off the
// terminal.
#pragma once
#include <SDL2/SDL.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <thread>

#include "machine/host/square_wave.h"
#include "machine/speaker.h"

namespace machine::host {

class SdlSpeaker final : public Speaker {
 public:
  static constexpr TimerTime kRenderDelay = 12 * kToneTickClocks;  // 20.6 ms
  static constexpr TimerTime kQuietBeforeAnchor = kTimerHz / 20;   // 50 ms
  static constexpr TimerTime kMaxLag = kTimerHz / 4;               // 250 ms
  static constexpr int kBufferFrames = 240;                        // 5 ms

  // Opens the sound device on a thread of its own; changes that come before
  // it is open are kept and sound once it is.
  SdlSpeaker();
  ~SdlSpeaker() override;
  SdlSpeaker(const SdlSpeaker&) = delete;
  SdlSpeaker& operator=(const SdlSpeaker&) = delete;

  void Prepare(TimerTime at) override { Push({at, SpeakerChange::kPrepare, 0}); }
  void SetDivisor(std::uint16_t divisor, TimerTime at) override {
    Push({at, SpeakerChange::kDivisor, divisor});
  }
  void SetGate(bool on, TimerTime at) override {
    Push({at, on ? SpeakerChange::kGateOn : SpeakerChange::kGateOff, 0});
  }
  // Waits (up to kDrainLimitMs) until the sound up to the last change has
  // been handed to the device, then closes it.
  void Drain() override;

  // Waits until the opening has succeeded or failed; true with a device.
  bool WaitUntilOpen();

  struct Stats {
    std::int64_t callbacks = 0;
    std::int64_t anchors = 0;         // fresh anchors in silence
    std::int64_t forced_anchors = 0;  // a device far behind brought back
    std::int64_t late_changes = 0;    // changes rendered after their time
    double worst_lateness = 0;        // samples
    std::int64_t dropped = 0;         // changes lost to a full ring
    // The first wave's first step: when the callback that handed its
    // centre sample to the device ran (CLOCK_MONOTONIC ns), and the step's
    // time on the timeline; 0 before any.
    std::int64_t first_sound_ns = 0;
    TimerTime first_sound_at = 0;
  };
  Stats stats() const;

 private:
  enum State : int { kOpening, kOpen, kAbsent };
  static constexpr int kDrainLimitMs = 300;
  static constexpr std::uint32_t kRingSize = 8192;  // about 14 s of ticks

  void Open();
  void Close();
  void Push(const SpeakerChange& c);
  static void SDLCALL Callback(void* self, Uint8* stream, int len);
  void Fill(float* out, int n);

  // The consumer's view of the ring, for SquareWave::Render.
  struct RingSource {
    SdlSpeaker* speaker;
    const SpeakerChange* Peek();
    void Pop();
  };

  std::array<SpeakerChange, kRingSize> ring_{};
  std::atomic<std::uint32_t> head_{0};  // taken by the callback
  std::atomic<std::uint32_t> tail_{0};  // written by the producer
  std::atomic<TimerTime> last_change_at_{0};
  std::atomic<int> state_{kOpening};
  SDL_AudioDeviceID device_ = 0;

  // The callback's own.
  SquareWave wave_;
  bool anchored_ = false;

  // Published by the callback.
  std::atomic<TimerTime> emitted_to_{0};
  std::atomic<std::int64_t> callbacks_{0}, anchors_{0}, forced_anchors_{0}, late_changes_{0},
      dropped_{0}, first_sound_ns_{0};
  std::atomic<TimerTime> first_sound_at_{0};
  std::atomic<double> worst_lateness_{0};

  std::thread opener_;
};

}  // namespace machine::host
