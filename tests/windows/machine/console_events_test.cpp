// The console's control events: the break reaches the keyboard's hook as
// Ctrl+Break; closing the console is a request to end that holds the
// system off until the run has ended. (Wine cannot send these events.)
#include "machine/windows/console/console_events.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "machine/windows/console/console.h"
#include "machine/windows/console/console_keyboard.h"

namespace {

namespace events = machine::windows::console_events;
using machine::KeyStroke;
using machine::SpecialKey;

class BreakSeen final : public machine::KeyHook {
 public:
  bool OnKey(const KeyStroke& stroke) override {
    if (stroke.special == SpecialKey::kBreak && (stroke.shift & machine::shift::kCtrl)) ++breaks;
    return true;
  }
  std::atomic<int> breaks{0};
};

TEST(ConsoleEvents, TheBreakEventsReachTheHookAsCtrlBreak) {
  machine::windows::Console& console = machine::windows::Console::Get();
  machine::windows::ConsoleKeyboard keyboard(console);
  BreakSeen hook;
  keyboard.SetHook(&hook);
  for (const DWORD event : {DWORD{CTRL_BREAK_EVENT}, DWORD{CTRL_C_EVENT}}) {
    const int before = hook.breaks.load();
    ASSERT_TRUE(events::Handle(event));
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (hook.breaks.load() == before && std::chrono::steady_clock::now() < until) {
      keyboard.Wait(100);
    }
    EXPECT_EQ(hook.breaks.load(), before + 1) << event;
  }
  EXPECT_EQ(events::EndRequest(), 0) << "a break is no request to end";
  EXPECT_FALSE(events::Handle(0x1234)) << "an unknown event takes the system's course";
  keyboard.SetHook(nullptr);
  keyboard.Stop();
}

// Last: the request to end stays for the rest of the process.
TEST(ConsoleEvents, ClosingTheConsoleIsARequestToEndThatWaitsForTheEnd) {
  std::atomic<bool> returned{false};
  std::thread system([&] {
    events::Handle(CTRL_CLOSE_EVENT);
    returned = true;
  });
  ASSERT_EQ(WaitForSingleObject(events::EndEvent(), 10000), WAIT_OBJECT_0);
  EXPECT_EQ(events::EndRequest(), events::kEndedOnRequest);
  EXPECT_FALSE(returned.load()) << "the handler holds the system off until the run has ended";
  events::RunEnded();
  system.join();
  EXPECT_TRUE(returned.load());
}

}  // namespace
