// Where a speaker's output samples stand on the tone clock's timeline, for
// a render thread that fills the sound device's buffers (SDL's callback on
// Linux, the WASAPI buffer event on Windows).
//
// Timing. Changes arrive stamped on the tone clock's timeline. Each buffer
// is rendered a fixed delay (the back end's render delay) behind the
// present moment, so every change is already known when its samples are
// made, and the sound's timing is that of the stamps whatever the tone
// clock thread's wake-up jitter.
//
// Drift. The sound device's sample clock and the tone clock are not the
// same clock. Within one unbroken sound the samples follow the stamps
// exactly, so a device running fast or slow by d parts shortens or
// lengthens the delay by d times the sound's length (about 8 us over the
// effect for a typical 10 ppm device; SDL's disk driver, pacing itself by
// sleeps, ran 1.7 % slow here, 13 ms over the effect). Whenever the speaker
// has been off for kQuietBeforeAnchor of the output's samples, the timeline
// is anchored afresh at the fixed delay, so the drift never adds up from
// one sound to the next; sounds stamped closer than that keep their gap. A
// device far behind (a stall longer than kMaxLag) is brought back at once.
// A device so fast that it overtakes the delay within one sound hears the
// changes it overtook at once instead of on time.
#pragma once
#include <atomic>

#include "machine/native/wave/square_wave.h"
#include "machine/tone_clock.h"

namespace machine::wave {

// What a test or a figure command watches of a speaker as it runs; the
// program watches nothing. Each call comes on the thread named.
class SpeakerWatch {
 public:
  // The render thread, after each buffer.
  virtual void Rendered(const SquareWave& wave) = 0;
  // The device thread: the device opened, or closed to rest.
  virtual void Opened() = 0;
  virtual void Rested() = 0;
  // The producer: a change lost to a full queue.
  virtual void Dropped() = 0;

 protected:
  ~SpeakerWatch() = default;
};

class SpeakerTimeline {
 public:
  static constexpr TimerTime kQuietBeforeAnchor = kTimerHz / 20;  // 50 ms
  static constexpr TimerTime kMaxLag = kTimerHz / 4;              // 250 ms
  // The steps' tails: a change is fully out once the output is this far
  // past it.
  static constexpr TimerTime kTailClocks =
      static_cast<TimerTime>(SquareWave::kTaps / SquareWave::kSamplesPerClock) + 1;

  // Renders `render_delay` behind the present.
  explicit SpeakerTimeline(TimerTime render_delay) : render_delay_(render_delay) {}
  SpeakerTimeline(const SpeakerTimeline&) = delete;
  SpeakerTimeline& operator=(const SpeakerTimeline&) = delete;

  // The render thread's.
  //
  // n samples for a buffer the device asks for at `now` (the timeline),
  // with the changes `source` gives in time order (const SpeakerChange*
  // Peek(), void Pop()).
  template <class Source>
  void Render(float* out, int n, TimerTime now, Source& source);
  // n samples of silence for a device that asks far ahead of its own pace
  // (a stream filling its buffers as it starts) while the speaker is off:
  // no sound starts until the device keeps its pace, and then one starts
  // from its own stamp.
  void RenderAhead(float* out, int n, TimerTime now);
  // A device opened afresh: its first buffer anchors the timeline.
  void Unanchor() { anchored_ = false; }
  const SquareWave& wave() const { return wave_; }

  // Any thread's.
  //
  // The time of the next sample, as of the last buffer rendered.
  TimerTime emitted_to() const { return emitted_to_.load(); }
  // The change at `at` has been rendered whole, its step's tail too.
  bool RenderedWhole(TimerTime at) const { return emitted_to() >= at + kTailClocks; }
  // `watch` (null: none) is told from now on; it must outlive the speaker.
  void Watch(SpeakerWatch* watch) { watch_.store(watch, std::memory_order_release); }
  SpeakerWatch* watch() const { return watch_.load(std::memory_order_acquire); }

 private:
  // Anchors the timeline for a buffer that ends `target`'s render, the next
  // change still to sound being `pending` (null: none).
  void Place(TimerTime target, const SpeakerChange* pending);

  const TimerTime render_delay_;
  SquareWave wave_;
  bool anchored_ = false;
  std::atomic<TimerTime> emitted_to_{0};
  std::atomic<SpeakerWatch*> watch_{nullptr};
};

template <class Source>
void SpeakerTimeline::Render(float* out, int n, TimerTime now, Source& source) {
  Place(now - render_delay_, source.Peek());
  wave_.Render(out, n, source);
  emitted_to_.store(wave_.TimeOfNext());
  if (SpeakerWatch* w = watch()) w->Rendered(wave_);
}

}  // namespace machine::wave
