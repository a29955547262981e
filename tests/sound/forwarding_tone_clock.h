// A tone clock that hands every call to another one, for tests and figures
// that watch or bend a few of the calls.
#pragma once
#include "machine/tone_clock.h"

namespace testing_support {

class ForwardingToneClock : public machine::ToneClock {
 public:
  explicit ForwardingToneClock(machine::ToneClock& inner) : inner_(inner) {}

  void SetTickRoutine(TickRoutine r) override { inner_.SetTickRoutine(r); }
  void Start() override { inner_.Start(); }
  void Stop() override { inner_.Stop(); }
  bool Running() override { return inner_.Running(); }
  void HoldTick() override { inner_.HoldTick(); }
  void ReleaseTick() override { inner_.ReleaseTick(); }
  void WaitForTick() override { inner_.WaitForTick(); }
  machine::TimerTime Stamp() override { return inner_.Stamp(); }
  void CallSystemClockHandler() override {}
  void AcknowledgeTick() override {}

 protected:
  machine::ToneClock& inner() { return inner_; }

 private:
  machine::ToneClock& inner_;
};

}  // namespace testing_support
