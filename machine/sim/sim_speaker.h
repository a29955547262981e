// A speaker that records every change with its stamp, and reads them back
// as what was heard: runs of one pitch, tick by tick.
#pragma once
#include <cstdint>
#include <vector>

#include "machine/speaker.h"

namespace machine::sim {

class SimToneClock;

class SimSpeaker final : public Speaker {
 public:
  using Kind = SpeakerChange::Kind;
  // An unbroken stretch of one audible pitch, [from, to) in timer clocks.
  struct Run {
    std::uint16_t divisor;
    TimerTime from;
    TimerTime to;
    bool operator==(const Run&) const = default;
  };

  // With a clock, every change is checked to come with its tick held or from
  // inside its tick.
  explicit SimSpeaker(const SimToneClock* clock = nullptr) : clock_(clock) {}

  void Prepare(TimerTime at) override { Record({at, Kind::kPrepare, 0}); }
  void SetDivisor(std::uint16_t divisor, TimerTime at) override {
    Record({at, Kind::kDivisor, divisor});
  }
  void SetGate(bool on, TimerTime at) override {
    Record({at, on ? Kind::kGateOn : Kind::kGateOff, 0});
  }
  void Drain() override { ++drains; }

  // The sound as heard: the gate on and a count loaded since Prepare; a
  // change to an equal count carries on the same run. Runs of zero length
  // are left out; a run still sounding ends at `until`.
  std::vector<Run> Runs(TimerTime until) const;
  // The divisors written, in order (equal ones too): one per tone begun.
  std::vector<std::uint16_t> Divisors() const;
  // Gate on and a count loaded at time t (the state after every change
  // stamped t or earlier).
  bool SoundingAt(TimerTime t) const;

  std::vector<SpeakerChange> events;
  int unguarded = 0;     // changes made without the tick held or inside it
  int out_of_order = 0;  // stamps earlier than the change before
  int drains = 0;

 private:
  void Record(const SpeakerChange& e);
  const SimToneClock* clock_;
};

}  // namespace machine::sim
