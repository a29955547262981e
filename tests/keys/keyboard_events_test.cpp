// The keyboard hook and PollKeyboardEvents on the simulated machine: what
// each key does paused and not paused, the order requests are taken in, the
// pause held while the tones sound out, and printer echo.
#include "runtime/frame/state/keyboard_events.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "machine/printer.h"
#include "machine/sim/sim_machine.h"
#include "runtime/frame/state/break_check.h"
#include "runtime/frame/state/program_state.h"
#include "tests/support/sim_program.h"

namespace {

using machine::KeyStroke;
using machine::MakeKey;
using machine::SpecialKey;
using machine::SpecialStroke;
using machine::sim::SimMachine;
namespace shift = machine::shift;

constexpr std::uint8_t kCtrl = shift::kCtrl;
constexpr std::uint8_t kCtrlAlt = shift::kCtrl | shift::kAlt;

// A key as the keyboard port sends it: prefix, code, shift state, and what
// the BIOS would store.
KeyStroke Port(std::uint8_t prefix, std::uint8_t code, std::uint8_t shift_state,
               machine::KeyCode key = 0, bool buffered = false) {
  return KeyStroke{key, buffered, SpecialKey::kNone, shift_state, prefix, code};
}

struct HookCase {
  const char* name;
  KeyStroke stroke;
  bool paused;
  // What the hook did.
  bool swallowed, break_request, pause_request, echo_request;
};

void PrintTo(const HookCase& c, std::ostream* os) { *os << c.name; }

const HookCase kHookCases[] = {
    // The pause key: Ctrl+NumLock, and the Pause key with its E1h prefix.
    {"CtrlNumLock", Port(0, 0x45, kCtrl), false, true, false, true, false},
    {"CtrlNumLockPaused", Port(0, 0x45, kCtrl), true, true, false, false, false},
    {"CtrlAltNumLock", Port(0, 0x45, kCtrlAlt), false, true, false, false, false},
    {"CtrlAltNumLockPaused", Port(0, 0x45, kCtrlAlt), true, true, false, false, false},
    {"PauseKey", SpecialStroke(SpecialKey::kPause, 0), false, true, false, true, false},
    {"PauseKeyPausedEndsThePause", SpecialStroke(SpecialKey::kPause, 0), true, true, false, true,
     false},
    // Ctrl+Break: Ctrl+ScrollLock, and the Break key with its E0h prefix.
    {"CtrlScrollLock", Port(0, 0x46, kCtrl), false, true, true, false, false},
    {"CtrlScrollLockPausedEndsThePause", Port(0, 0x46, kCtrl), true, true, false, true, false},
    {"CtrlBreak", SpecialStroke(SpecialKey::kBreak, 0), false, true, true, false, false},
    {"CtrlBreakPaused", SpecialStroke(SpecialKey::kBreak, 0), true, true, false, true, false},
    {"CtrlAltScrollLockHasNoEffect", Port(0, 0x46, kCtrlAlt), false, true, false, false, false},
    {"CtrlAltScrollLockPaused", Port(0, 0x46, kCtrlAlt), true, true, false, false, false},
    // Ctrl+PrtSc asks for echo and goes on as a key; paused, it ends the pause.
    {"CtrlPrtSc", SpecialStroke(SpecialKey::kPrintScreen, kCtrl), false, false, false, false, true},
    {"CtrlPrtScPaused", SpecialStroke(SpecialKey::kPrintScreen, kCtrl), true, true, false, true,
     true},
    {"CtrlKeypadStar", Port(0, 0x37, kCtrl, MakeKey(0x37, 0x2A), true), false, false, false, false,
     true},
    {"PrtScAloneIsNoRequest", SpecialStroke(SpecialKey::kPrintScreen, 0), false, false, false,
     false, false},
    // Other keys: passed on; paused, they end the pause and are swallowed,
    // except the lock keys and Alt (swallowed) and Ctrl and Shift (passed).
    {"Letter", machine::Stroke(0x1E61), false, false, false, false, false},
    {"LetterPaused", machine::Stroke(0x1E61), true, true, false, true, false},
    {"LetterReleasePaused", Port(0, 0x9E, 0), true, true, false, true, false},
    {"ExtendedPrefixPaused", Port(0, 0xE0, 0), true, true, false, true, false},
    {"ExtendedPrefixNotPaused", Port(0, 0xE0, 0), false, false, false, false, false},
    {"AltLetter", machine::Stroke(0x1E00, shift::kAlt), false, false, false, false, false},
    {"InsertPaused", machine::Stroke(0x5200), true, true, false, false, false},
    {"InsertNotPaused", machine::Stroke(0x5200), false, false, false, false, false},
    {"CapsLockPaused", Port(0, 0x3A, 0), true, true, false, false, false},
    {"NumLockPaused", Port(0, 0x45, 0), true, true, false, false, false},
    {"ScrollLockPaused", Port(0, 0x46, 0), true, true, false, false, false},
    {"AltPaused", Port(0, 0x38, shift::kAlt), true, true, false, false, false},
    {"CtrlPaused", Port(0, 0x1D, kCtrl), true, false, false, false, false},
    {"CtrlReleasePaused", Port(0, 0x9D, 0), true, false, false, false, false},
    {"LeftShiftPaused", Port(0, 0x2A, shift::kLeftShift), true, false, false, false, false},
    {"RightShiftPaused", Port(0, 0x36, shift::kRightShift), true, false, false, false, false},
    // Ctrl+C outside line input is the terminal's break key.
    {"CtrlC", machine::Stroke(0x2E03, kCtrl), false, true, true, false, false},
    {"CtrlCPaused", machine::Stroke(0x2E03, kCtrl), true, true, false, true, false},
};

class KeyboardHookCases : public ::testing::TestWithParam<HookCase> {};

// The hook runs as the first poll installed it; paused cases run inside the
// held poll, where the keyboard is waited on. What the hook asked for shows
// in the next poll: echo switched on, a break pending, the program held (a
// wait) or, paused, the pause ended (no second wait).
TEST_P(KeyboardHookCases, SwallowsAndRequests) {
  const HookCase& c = GetParam();
  SimMachine sim;
  bool swallowed = false;
  bool break_request = false, pause_request = false, echo_request = false;
  testing_support::RunOnSim(sim, [&] {
    tarnwick::PollKeyboardEvents();
    ASSERT_NE(sim.keyboard.hook(), nullptr) << "the first poll installs the hook";
    if (!c.paused) {
      swallowed = sim.keyboard.hook()->OnKey(c.stroke);
      sim.keyboard.Idle();  // a hold waits once
      tarnwick::PollKeyboardEvents();
      pause_request = sim.keyboard.waits > 0;
    } else {
      sim.keyboard.Idle();
      sim.keyboard.Idle();
      sim.keyboard.on_wait = [&] {
        if (sim.keyboard.waits == 1) swallowed = sim.keyboard.hook()->OnKey(c.stroke);
      };
      sim.keyboard.hook()->OnKey(SpecialStroke(SpecialKey::kPause, 0));
      tarnwick::PollKeyboardEvents();
      EXPECT_GE(sim.keyboard.waits, 1) << "the poll held the program";
      pause_request = sim.keyboard.waits == 1;
      sim.keyboard.on_wait = nullptr;
    }
    break_request = tarnwick::TakeBreakPending();
    echo_request = tarnwick::PrinterEchoOn();
  });
  EXPECT_EQ(swallowed, c.swallowed);
  EXPECT_EQ(break_request, c.break_request);
  EXPECT_EQ(pause_request, c.pause_request);
  EXPECT_EQ(echo_request, c.echo_request);
}

INSTANTIATE_TEST_SUITE_P(Keys, KeyboardHookCases, ::testing::ValuesIn(kHookCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(KeyboardHook, CtrlCIsAKeyForLineInputAndOnceTheProgramEnds) {
  SimMachine sim;
  testing_support::RunOnSim(sim, [&] {
    tarnwick::PollKeyboardEvents();
    machine::KeyHook* hook = sim.keyboard.hook();
    {
      const tarnwick::CtrlCAsKey typed;
      EXPECT_FALSE(hook->OnKey(machine::Stroke(0x2E03, kCtrl)));
    }
    EXPECT_TRUE(hook->OnKey(machine::Stroke(0x2E03, kCtrl)));
    tarnwick::PollKeyboardEvents();
    EXPECT_TRUE(tarnwick::TakeBreakPending());
    tarnwick::MarkEnding();
    EXPECT_FALSE(hook->OnKey(machine::Stroke(0x2E03, kCtrl)));
  });
}

// Echo, then pause, then break, all in one poll: the break taken last
// clears the pause, so the program is never held, and nothing is left for
// the next poll.
TEST(PollKeyboardEvents, TakesEchoThenPauseThenBreak) {
  SimMachine sim;
  sim.keyboard.Idle();
  bool echo = false, break_pending = false, left_over = true;
  testing_support::RunOnSim(sim, [&] {
    tarnwick::PollKeyboardEvents();
    machine::KeyHook* hook = sim.keyboard.hook();
    hook->OnKey(SpecialStroke(SpecialKey::kBreak, 0));
    hook->OnKey(SpecialStroke(SpecialKey::kPause, 0));
    hook->OnKey(SpecialStroke(SpecialKey::kPrintScreen, kCtrl));
    tarnwick::PollKeyboardEvents();
    echo = tarnwick::PrinterEchoOn();
    break_pending = tarnwick::TakeBreakPending();
    tarnwick::PollKeyboardEvents();
    left_over = tarnwick::TakeBreakPending() || !tarnwick::PrinterEchoOn();
  });
  EXPECT_TRUE(echo);
  EXPECT_TRUE(break_pending);
  EXPECT_FALSE(left_over) << "a request was taken twice";
  EXPECT_EQ(sim.keyboard.waits, 0) << "held although the break was taken";
}

TEST(PollKeyboardEvents, NothingPendingLeavesEveryFlagAlone) {
  SimMachine sim;
  sim.keyboard.Idle();
  bool echo = true, break_pending = true;
  testing_support::RunOnSim(sim, [&] {
    for (int i = 0; i < 3; ++i) tarnwick::BreakCheck();
    echo = tarnwick::PrinterEchoOn();
    break_pending = tarnwick::TakeBreakPending();
  });
  EXPECT_FALSE(echo);
  EXPECT_FALSE(break_pending);
  EXPECT_EQ(sim.keyboard.waits, 0) << "held with no pause asked for";
  EXPECT_EQ(tarnwick::CurrentEnd(), tarnwick::RunEnd{});
}

// A printer whose job submit stands for the moment between the poll's
// exchange and its clear: a key arrives then.
class KeyDuringSubmit final : public machine::Printer {
 public:
  explicit KeyDuringSubmit(machine::Keyboard& keyboard) : keyboard_(keyboard) {}
  machine::PrinterFault Write(std::string_view) override { return machine::PrinterFault::kNone; }
  machine::PrinterFault Submit() override {
    if (!submitted_) keyboard_.hook()->OnKey(SpecialStroke(SpecialKey::kBreak, 0));
    submitted_ = true;
    return machine::PrinterFault::kNone;
  }

 private:
  machine::Keyboard& keyboard_;
  bool submitted_ = false;
};

TEST(PollKeyboardEvents, AKeyArrivingWhileARequestIsTakenIsSeenInTheNextPass) {
  SimMachine sim;
  KeyDuringSubmit printer(sim.keyboard);
  sim.machine.printer = &printer;
  bool first_poll_returned = false;
  const int code = testing_support::RunOnSim(sim, [&] {
    tarnwick::PollKeyboardEvents();
    machine::KeyHook* hook = sim.keyboard.hook();
    hook->OnKey(SpecialStroke(SpecialKey::kPrintScreen, kCtrl));
    tarnwick::PollKeyboardEvents();  // echo on
    hook->OnKey(SpecialStroke(SpecialKey::kPrintScreen, kCtrl));
    tarnwick::PollKeyboardEvents();  // echo off: the submit sees the break key come
    first_poll_returned = true;
    const bool pending = tarnwick::TakeBreakPending();
    EXPECT_TRUE(pending) << "the break key was left for a later poll";
    if (pending) tarnwick::BreakAction();
    ADD_FAILURE() << "the break did not end the program";
  });
  EXPECT_TRUE(first_poll_returned);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(tarnwick::CurrentEnd(), tarnwick::RunEnd{tarnwick::EndReason::kBreak});
}

// Keys delivered together while the pause holds: the first ends it and is
// swallowed, the ones after it reach the buffer.
TEST(Pause, KeysAfterTheKeyEndingAHeldPauseAreBuffered) {
  SimMachine sim;
  sim.keyboard.PressSpecial(SpecialKey::kPause, 0);
  sim.keyboard.Idle();
  sim.keyboard.Type("xq\r");
  std::vector<machine::KeyCode> buffered;
  testing_support::RunOnSim(sim, [&] {
    tarnwick::PollKeyboardEvents();
    sim.keyboard.Poll();  // the pause key
    tarnwick::PollKeyboardEvents();
    while (auto key = sim.keyboard.TakeKey()) buffered.push_back(*key);
  });
  EXPECT_EQ(sim.keyboard.waits, 1) << "held once, until the keys came";
  EXPECT_EQ(buffered, (std::vector<machine::KeyCode>{0x1071, 0x1C0D}));
}

// Ctrl+Break while held ends only the pause; the next one breaks.
TEST(Pause, CtrlBreakWhileHeldEndsThePauseAndASecondOneBreaks) {
  SimMachine sim;
  sim.keyboard.PressSpecial(SpecialKey::kPause, 0);
  sim.keyboard.Idle();
  sim.keyboard.PressSpecial(SpecialKey::kBreak, 0);
  sim.keyboard.Idle();
  sim.keyboard.PressSpecial(SpecialKey::kBreak, 0);
  int steps_after_pause = 0;
  testing_support::RunOnSim(sim, [&] {
    tarnwick::BreakCheck();
    sim.keyboard.Poll();  // the pause key
    tarnwick::BreakCheck();
    ++steps_after_pause;
    sim.keyboard.Wait(0);
    sim.keyboard.Poll();  // the second Ctrl+Break
    tarnwick::BreakCheck();
    ++steps_after_pause;
  });
  EXPECT_EQ(steps_after_pause, 1);
  EXPECT_EQ(tarnwick::CurrentEnd(), tarnwick::RunEnd{tarnwick::EndReason::kBreak});
  EXPECT_EQ(sim.keyboard.waits, 2) << "one wait held, one between the keys";
  const auto& s = sim.display.screen();
  std::string row;
  for (int c = 1; c <= 7; ++c) row += static_cast<char>(s.at(1, c).code);
  EXPECT_EQ(row, "*Break*");
}

}  // namespace
