// The wait of the keyboards read on a thread of their own: an event the
// reader delivers while the main flow asks it for the keys typed still ends
// the main flow's next wait, which may come after the main flow last looked
// for a break or a request to end; an ask without a bound ends only at the
// reader's answer.
#include "machine/native/threaded_keyboard.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

namespace {

using machine::KeyStroke;
using machine::SpecialKey;
using machine::SpecialStroke;

// Takes the break and lets every other key through to the buffer.
class BreakHook final : public machine::KeyHook {
 public:
  bool OnKey(const KeyStroke& stroke) override {
    if (stroke.special != SpecialKey::kBreak) return false;
    ++breaks_;
    return true;
  }
  int breaks() const { return breaks_; }

 private:
  int breaks_ = 0;
};

// A keyboard whose reader answers every ask at once, on the asking thread:
// it first delivers the event queued for the ask (a stroke, or an event
// with no key such as a request to end), as a reader does that takes in a
// key and the main flow's request in one go.
class AnsweringKeyboard final : public machine::ThreadedKeyboard {
 public:
  void Poll() override { AskReader(std::chrono::seconds(10), true); }

  // The event the next ask meets; nullopt stroke: an event with no key.
  void QueueEvent(std::optional<KeyStroke> stroke) {
    queued_ = true;
    stroke_ = stroke;
  }
  // An event from outside the asks: what a key typed later would bring.
  void Event() {
    {
      const std::lock_guard<std::mutex> hold(lock_);
      ++events_;
    }
    changed_.notify_all();
  }

 private:
  void BeginReading() override {}
  void WakeReader() override {
    if (queued_ && stroke_) Deliver(*stroke_);
    {
      const std::lock_guard<std::mutex> hold(lock_);
      if (queued_) ++events_;
      reads_done_ = reads_asked_;
    }
    queued_ = false;
    changed_.notify_all();
  }

  bool queued_ = false;
  std::optional<KeyStroke> stroke_;
};

// Runs keyboard.Wait(-1); true when it ended by itself. A wait that missed
// its event would sleep until the next key: the rescue brings one.
bool WaitEndsByItself(AnsweringKeyboard& keyboard) {
  std::mutex lock;
  std::condition_variable changed;
  bool returned = false;
  bool rescued = false;
  std::thread rescue([&] {
    std::unique_lock<std::mutex> hold(lock);
    if (changed.wait_for(hold, std::chrono::seconds(10), [&] { return returned; })) return;
    rescued = true;
    hold.unlock();
    keyboard.Event();
  });
  keyboard.Wait(-1);
  {
    const std::lock_guard<std::mutex> hold(lock);
    returned = true;
  }
  changed.notify_all();
  rescue.join();
  return !rescued;
}

TEST(ThreadedKeyboard, AnEventWhileTheReaderIsAskedEndsTheNextWait) {
  struct Case {
    const char* name;
    std::optional<KeyStroke> stroke;
    int breaks;  // what the hook took
  };
  const Case cases[] = {
      {"the break, taken by the hook", SpecialStroke(SpecialKey::kBreak, machine::shift::kCtrl), 1},
      {"a request to end", std::nullopt, 0},
  };
  for (const Case& c : cases) {
    AnsweringKeyboard keyboard;
    BreakHook hook;
    keyboard.SetHook(&hook);
    // The main flow has looked at the hook's requests (none yet); the
    // event comes while it asks the reader for the keys typed.
    keyboard.QueueEvent(c.stroke);
    EXPECT_FALSE(keyboard.KeyWaiting()) << c.name;
    EXPECT_TRUE(WaitEndsByItself(keyboard)) << c.name;
    EXPECT_EQ(hook.breaks(), c.breaks) << c.name;
    keyboard.SetHook(nullptr);
  }
}

// A keyboard whose reader answers on a thread of its own, some time after
// it is woken: the main flow's read of what is typed waits for it.
class LateKeyboard final : public machine::ThreadedKeyboard {
 public:
  LateKeyboard()
      : reader_([this] {
          std::unique_lock<std::mutex> hold(lock_);
          woken_.wait(hold, [&] { return reads_asked_ > reads_done_; });
          answered_ = true;
          reads_done_ = reads_asked_;
          hold.unlock();
          changed_.notify_all();
        }) {}
  ~LateKeyboard() override { reader_.join(); }

  void Poll() override {}
  // Without a bound: until the reader answers.
  void TakeInTyped() override { AskReader(std::chrono::milliseconds(-1), false); }
  bool answered() const {
    const std::lock_guard<std::mutex> hold(lock_);
    return answered_;
  }

 private:
  void BeginReading() override {}
  void WakeReader() override { woken_.notify_all(); }

  std::condition_variable woken_;
  bool answered_ = false;  // under lock_
  std::thread reader_;
};

TEST(ThreadedKeyboard, AnAskWithoutBoundWaitsForTheReadersAnswer) {
  LateKeyboard keyboard;
  keyboard.TakeInTyped();
  EXPECT_TRUE(keyboard.answered());
}

}  // namespace
