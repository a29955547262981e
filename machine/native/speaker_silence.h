// Going quiet after a silence. A sound device wakes the process for every
// buffer while it is open, even playing silence, so a speaker lets its
// device rest (closed, or its stream stopped and released) once the speaker
// has been off for rest_after since the last change and that change has
// been rendered whole; the next change opens it again. This is the
// decision, made on the changes as they are queued; each back end makes
// its own device calls.
#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>

#include "machine/speaker.h"

namespace machine {

class SpeakerSilence {
 public:
  static constexpr std::chrono::milliseconds kRestAfter{1000};

  explicit SpeakerSilence(std::chrono::milliseconds rest_after) : rest_after_(rest_after) {}

  // The producer, for each change it queues, at `now_ns` (MonotonicNs).
  void Noted(const SpeakerChange& c, std::int64_t now_ns);

  // Any thread's: as last queued.
  bool gate_on() const { return gate_on_.load(); }
  TimerTime last_change_at() const { return last_change_at_.load(); }

  // What the device thread does next with an open device, at `now_ns`;
  // `rendered_whole`: every change queued has been rendered, tails too.
  struct Step {
    enum Kind { kWaitForChange, kWaitUntil, kRest } kind;
    std::int64_t until_ns = 0;  // kWaitUntil: look again then (MonotonicNs)
  };
  Step Next(std::int64_t now_ns, bool rendered_whole) const;

 private:
  const std::chrono::milliseconds rest_after_;
  std::atomic<bool> gate_on_{false};
  std::atomic<TimerTime> last_change_at_{0};
  std::atomic<std::int64_t> last_change_ns_{0};
};

}  // namespace machine
