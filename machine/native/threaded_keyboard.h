// A keyboard read by a thread of its own beside the main flow (the native
// machine's loop, as the PC's keyboard interrupt ran beside it): what the
// reader and the main flow share, under one lock, and the main flow's waits
// on it.
#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "machine/keyboard.h"

namespace machine {

class ThreadedKeyboard : public Keyboard {
 public:
  void Wait(int timeout_ms) override;
  bool Closed() const override;
  bool NoMoreKeys() const override;

 protected:
  void HookChanged() override { BeginReading(); }
  // Has the reader start reading its device (once the hook is in or keys are
  // first asked for).
  virtual void BeginReading() = 0;
  // Makes the reader look at what the main flow asked.
  virtual void WakeReader() = 0;
  // Asks the reader to take in what its device holds and waits up to
  // `bound` for the answer (a negative bound: until it comes) or the
  // reader's end. The events that came
  // meanwhile still end the next Wait: the caller may have looked at what
  // the hook left before it asked. Once no key can come, asks still only
  // `when_closed`.
  void AskReader(std::chrono::milliseconds bound, bool when_closed);

  // Under lock_, each: the reader counts events_, answers reads_asked_ in
  // reads_done_ and sets closed_ and stopped_; the main flow asks and keeps
  // seen_.
  mutable std::mutex lock_;
  std::condition_variable changed_;
  std::uint64_t events_ = 0;  // strokes delivered, breaks and requests to end, ever
  std::uint64_t seen_ = 0;    // events_ when the main flow's last wait ended
  std::uint64_t reads_asked_ = 0;
  std::uint64_t reads_done_ = 0;
  bool closed_ = false;   // no key can come from the device any more
  bool stopped_ = false;  // the reader has ended
};

}  // namespace machine
