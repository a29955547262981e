/*
 * Decides when an idle device may rest, from the gate and time that Noted stores and Next reads
 * through atomics, without a lock.
 */
#include "machine/native/speaker_silence.h"

namespace machine {

void SpeakerSilence::Noted(const SpeakerChange& c, std::int64_t now_ns) {
  last_change_at_.store(c.at);
  last_change_ns_.store(now_ns);
  // Stored after the time, so a thread that sees the gate off never pairs it with an older
  // change's time and rests too early.
  if (c.kind == SpeakerChange::kGateOn) gate_on_.store(true);
  if (c.kind == SpeakerChange::kGateOff) gate_on_.store(false);
}

SpeakerSilence::Step SpeakerSilence::Next(std::int64_t now_ns, bool rendered_whole) const {
  if (gate_on_.load()) return {Step::kWaitForChange};
  const std::int64_t rest_ns = std::chrono::nanoseconds(rest_after_).count();
  const std::int64_t rest_at = last_change_ns_.load() + rest_ns;
  if (now_ns < rest_at) return {Step::kWaitUntil, rest_at};
  // A device that stalled has not rendered the end yet: a while longer.
  if (!rendered_whole) return {Step::kWaitUntil, now_ns + rest_ns};
  return {Step::kRest};
}

}  // namespace machine
