// The host's tone clock: the tone clock's schedule on a thread of its own,
// sleeping on absolute CLOCK_MONOTONIC deadlines. The thread asks for the
// smallest timer slack and, where the user may have it, real-time priority.
#pragma once
#include <condition_variable>
#include <mutex>
#include <thread>

#include "machine/native/tone_clock_schedule.h"
#include "machine/posix/system/monotonic_clock.h"

namespace machine::posix {

class ToneClockThread final : public ToneClockSchedule {
 public:
  ToneClockThread();
  ~ToneClockThread() override;
  // False when its thread could not be made.
  bool started() const { return thread_.joinable(); }

 private:
  TimerTime Now() override { return TimerNow(); }
  void SleepThread(std::unique_lock<std::mutex>& lock, TimerTime deadline) override;
  void WakeThread() override { wake_.notify_one(); }

  std::condition_variable wake_;  // the thread: started, quit
  std::thread thread_;            // last: starts once everything above is set
};

}  // namespace machine::posix
