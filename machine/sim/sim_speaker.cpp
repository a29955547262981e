/*
 * Keeps a log of speaker changes and replays it from silence each time a test asks what was heard.
 * Sound needs two conditions at once, an open gate and a loaded count, and both replays follow
 * these through the log. Nothing derived is stored, so the answers follow events as it stands.
 */
#include "machine/sim/sim_speaker.h"

#include "machine/sim/sim_tone_clock.h"

namespace machine::sim {

void SimSpeaker::Record(const SpeakerChange& e) {
  if (clock_ && !clock_->held() && !clock_->in_tick()) ++unguarded;
  // An early stamp is only counted; the change still goes in at its place in call order.
  if (!events.empty() && e.at < events.back().at) ++out_of_order;
  events.push_back(e);
}

std::vector<SimSpeaker::Run> SimSpeaker::Runs(TimerTime until) const {
  std::vector<Run> runs;
  bool gate = false;
  bool loaded = false;
  std::uint16_t divisor = 0;
  bool sounding = false;
  TimerTime from = 0;
  const auto close = [&](TimerTime at) {
    if (sounding && at > from) {
      // Reloading an equal count at one instant leaves no gap: divisor 1000 from 0, prepared and
      // loaded again at 2048, then closed at 4096, gives one run [0, 4096).
      if (!runs.empty() && runs.back().divisor == divisor && runs.back().to == from) {
        runs.back().to = at;
      } else {
        runs.push_back({divisor, from, at});
      }
    }
  };
  for (const SpeakerChange& e : events) {
    bool next_gate = gate, next_loaded = loaded;
    std::uint16_t next_divisor = divisor;
    switch (e.kind) {
      case Kind::kPrepare: next_loaded = false; break;
      case Kind::kDivisor:
        next_loaded = true;
        next_divisor = e.divisor;
        break;
      case Kind::kGateOn: next_gate = true; break;
      case Kind::kGateOff: next_gate = false; break;
    }
    const bool next_sounding = next_gate && next_loaded;
    if (next_sounding != sounding || next_divisor != divisor) {
      // Closing comes before the state moves on, since close reads the old divisor, sounding and
      // from.
      close(e.at);
      from = e.at;
    }
    gate = next_gate;
    loaded = next_loaded;
    divisor = next_divisor;
    sounding = next_sounding;
  }
  close(until);
  return runs;
}

std::vector<std::uint16_t> SimSpeaker::Divisors() const {
  std::vector<std::uint16_t> out;
  for (const SpeakerChange& e : events) {
    if (e.kind == Kind::kDivisor) out.push_back(e.divisor);
  }
  return out;
}

bool SimSpeaker::SoundingAt(TimerTime t) const {
  bool gate = false, loaded = false;
  for (const SpeakerChange& e : events) {
    // Stopping here relies on the log being in stamp order.
    if (e.at > t) break;
    switch (e.kind) {
      case Kind::kPrepare: loaded = false; break;
      case Kind::kDivisor: loaded = true; break;
      case Kind::kGateOn: gate = true; break;
      case Kind::kGateOff: gate = false; break;
    }
  }
  return gate && loaded;
}

}  // namespace machine::sim
