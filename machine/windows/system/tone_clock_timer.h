// The tone clock on Windows: a thread that runs the tick routine every 2048
// timer clocks while the clock runs, sleeping on a high-resolution waitable
// timer (Windows 10 1803 and later; elsewhere an ordinary waitable timer
// with the system timer at 1 ms) until each tick's deadline on the
// performance counter, and on an event while the clock is stopped.
//
// Each tick is stamped with its scheduled time, not the time the thread
// woke, so a late wake moves no sound. After a late wake the ticks that fell
// due run one after another, a caller waiting for the tick getting its turn
// between them.
#pragma once
#include <windows.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "machine/tone_clock.h"

namespace machine::windows {

class ToneClockTimer final : public ToneClock {
 public:
  ToneClockTimer();
  ~ToneClockTimer() override;
  ToneClockTimer(const ToneClockTimer&) = delete;
  ToneClockTimer& operator=(const ToneClockTimer&) = delete;

  void SetTickRoutine(TickRoutine routine) override;
  void Start() override;
  void Stop() override;
  bool Running() override;
  void HoldTick() override;
  void ReleaseTick() override;
  void WaitForTick() override;
  TimerTime Stamp() override;
  void CallSystemClockHandler() override {}
  void AcknowledgeTick() override {}

  struct Stats {
    bool high_resolution = false;  // the high-resolution timer was granted
    std::int64_t ticks = 0;
    std::int64_t late_wakes = 0;  // woke a whole tick or more after a deadline
    std::int64_t max_lateness_ns = 0;
  };
  Stats stats();

 private:
  void Loop();
  void SleepUntil(TimerTime due, std::unique_lock<std::mutex>& lock);
  void RunTick(std::unique_lock<std::mutex>& lock, TimerTime due);

  std::mutex mutex_;                // held: the tick is held off, or the tick runs
  std::condition_variable wake_;    // the thread, while stopped: started, quit
  std::condition_variable ticked_;  // the waiters: a tick ran
  std::condition_variable waiting_;
  HANDLE timer_ = nullptr;
  HANDLE wake_event_ = nullptr;  // ends the thread's timed sleep early
  bool coarse_period_ = false;   // timeBeginPeriod(1) taken
  TickRoutine routine_ = nullptr;
  std::atomic<bool> running_{false};
  bool quit_ = false;
  bool in_tick_ = false;
  bool starting_ = false;
  TimerTime next_tick_ = 0;
  TimerTime tick_time_ = 0;
  TimerTime last_stamp_ = 0;
  std::uint64_t tick_count_ = 0;
  int waiters_ = 0;
  std::uint64_t wait_entries_ = 0;
  Stats stats_;
  std::thread thread_;  // last
};

}  // namespace machine::windows
