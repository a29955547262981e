// The host's tone clock: a thread that runs the tick routine every 2048
// timer clocks on absolute CLOCK_MONOTONIC deadlines while the clock runs,
// and sleeps while it does not.
//
// Each tick is stamped with its scheduled time, not the time the thread woke,
// so a late wake moves no sound: the speaker renders behind the clock. After
// a late wake the ticks that fell due are run one after another. A tick that
// woke a waiting caller holds the next one until that caller comes back (it
// holds and releases the tick to queue its next tone, or waits again), up to
// kCallerHeadroom past that tick's due time: a caller that the host's
// scheduler keeps from running a few milliseconds still has its tone start
// on its own tick, as it would between interrupts. The thread asks for the
// smallest timer slack and, where the user may have it, real-time priority.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "machine/host/system/host_time.h"
#include "machine/tone_clock.h"

namespace machine::host {

class ToneClockThread final : public ToneClock {
 public:
  ToneClockThread();
  ~ToneClockThread() override;
  // False when its thread could not be made.
  bool started() const { return thread_.joinable(); }
  ToneClockThread(const ToneClockThread&) = delete;
  ToneClockThread& operator=(const ToneClockThread&) = delete;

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

  // What the thread got and how it kept time, for figures and tests.
  struct Stats {
    bool real_time = false;  // SCHED_FIFO granted
    std::int64_t ticks = 0;
    std::int64_t late_wakes = 0;       // ticks run a whole tick or more after their due time
    std::int64_t max_lateness_ns = 0;  // a tick's run past its due time, worst
    std::int64_t handoffs = 0;         // ticks held until a late caller came back
    std::int64_t skips = 0;            // times the schedule was moved after a long stall
  };
  Stats stats();

 private:
  void Loop();
  void RunTick(TimerTime due);

  std::mutex mutex_;                // held: the tick is held off, or the tick runs
  std::condition_variable wake_;    // the thread: started, stopped, quit, a caller back
  std::condition_variable ticked_;  // the waiters: a tick ran
  TickRoutine routine_ = nullptr;
  std::atomic<bool> running_{false};  // changed with mutex_ held
  bool quit_ = false;
  bool in_tick_ = false;
  bool starting_ = false;  // Start ran in the hold now in force
  TimerTime next_tick_ = 0;
  TimerTime tick_time_ = 0;
  TimerTime last_stamp_ = 0;
  std::uint64_t tick_count_ = 0;
  int waiters_ = 0;
  std::uint64_t caller_returns_ = 0;  // WaitForTick entries and ReleaseTick calls
  // The last tick woke a caller; the next waits for it until hold_until_.
  bool awaiting_ = false;
  bool holding_for_caller_ = false;
  bool caller_came_back_ = false;  // the hold for the tick about to run ended by a return
  std::uint64_t awaited_returns_ = 0;
  TimerTime hold_until_ = 0;
  Stats stats_;
  std::thread thread_;  // last: starts once everything above is set
};

}  // namespace machine::host
