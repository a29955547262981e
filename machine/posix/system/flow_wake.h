// What ends the main flow's waits on the POSIX machine beside the keyboard's
// own: the terminal's loop raises it each time something may end one (a key
// delivered, which may be a break; a break request; a request to end), and
// the game file's lock waiter raises it when its lock is taken. A wait ends
// at the first raise after the last wait ended, so a raise that came while
// the main flow looked elsewhere still ends its next wait. One thread waits
// at a time: the main flow.
//
// A wait on a descriptor as well polls a pipe that each raise writes to; the
// pipe is made at the first such wait, so a run that never has one spends no
// descriptor on it.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace machine::posix {

class FlowWake {
 public:
  FlowWake() = default;
  ~FlowWake();
  FlowWake(const FlowWake&) = delete;
  FlowWake& operator=(const FlowWake&) = delete;

  // Any thread but a signal handler's.
  void Raise();

  enum class Woke { kRaised, kReady, kTimedOut, kInterrupted };
  // The main flow: sleeps until a raise, fd (when >= 0) readable or at its
  // end or error, or timeout_ms (-1: no limit); kInterrupted when a signal
  // handler ran during a wait on fd. Where the pipe cannot be made, a wait
  // on fd ends only by fd or its limit.
  Woke Wait(int fd, int timeout_ms);

 private:
  Woke WaitWithDescriptor(int fd, int timeout_ms);
  bool TakeRaise();

  std::mutex lock_;
  std::condition_variable raised_cv_;
  std::atomic<std::uint64_t> raised_{0};  // raised by any thread, read by the waiter
  std::atomic<int> pipe_write_{-1};       // made by the waiter, written by Raise
  int pipe_read_ = -1;                    // the waiter's own
  bool pipe_tried_ = false;               // the waiter's own
  std::uint64_t seen_ = 0;                // the waiter's own: raised_ when its last wait ended
};

}  // namespace machine::posix
