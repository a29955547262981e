// The tone clock on Windows: the tone clock's schedule on a thread that
// sleeps on a high-resolution waitable timer (Windows 10 1803 and later;
// elsewhere an ordinary waitable timer) until each deadline on the
// performance counter, and on an event while the clock is stopped. The
// system timer is set to 1 ms for the clock's life, so that a caller's wait
// for the tick ends near its due time.
#pragma once
#include <windows.h>

#include <mutex>
#include <thread>

#include "machine/native/tone_clock_schedule.h"

namespace machine::windows {

class ToneClockTimer final : public ToneClockSchedule {
 public:
  ToneClockTimer();
  ~ToneClockTimer() override;

 private:
  TimerTime Now() override;
  void SleepThread(std::unique_lock<std::mutex>& lock, TimerTime deadline) override;
  void WakeThread() override { SetEvent(wake_event_); }

  HANDLE timer_ = nullptr;
  HANDLE wake_event_ = nullptr;  // ends the thread's sleep early
  bool period_taken_ = false;    // timeBeginPeriod(1)
  std::thread thread_;           // last
};

}  // namespace machine::windows
