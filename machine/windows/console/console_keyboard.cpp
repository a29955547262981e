/*
 * A reader thread waits for console input, breaks and requests to end, turns key records into
 * strokes and delivers them. It starts with the object but leaves the console's input alone until
 * BeginReading. Other threads steer it by setting flags under lock_ and then signalling control_,
 * and it reports back through changed_. Strokes still unread when it stops are put back into the
 * console's input as key records.
 */
#include "machine/windows/console/console_keyboard.h"

#include <algorithm>
#include <chrono>
#include <vector>

#include "machine/windows/console/console_events.h"
#include "machine/windows/console/console_keys.h"

namespace machine::windows {
namespace {

constexpr auto kPollBound = std::chrono::milliseconds(200);
constexpr DWORD kVkSnapshot = 0x2C;

}  // namespace

ConsoleKeyboard::ConsoleKeyboard(Console& console) : console_(console) {
  control_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  // Set before the thread starts, so it needs no lock.
  if (!console_.is_open()) closed_ = true;
  thread_ = std::thread([this] { Run(); });
  // Console::Close runs this before it restores the modes, so the reader has finished by then.
  console_.SetBeforeClose([this] { Stop(); });
}

ConsoleKeyboard::~ConsoleKeyboard() {
  Stop();
  CloseHandle(control_);
}

void ConsoleKeyboard::BeginReading() {
  {
    const std::lock_guard<std::mutex> hold(lock_);
    if (reading_ || stopped_) return;
    reading_ = true;
  }
  // Wakes Run, which then sees reading_ and adds the break and the console input to its waits.
  SetEvent(control_);
}

void ConsoleKeyboard::Stop() {
  // Both the console's close and the destructor come here; once the thread is joined, a later call
  // does nothing.
  if (!thread_.joinable()) return;
  {
    const std::lock_guard<std::mutex> hold(lock_);
    quit_ = true;
  }
  SetEvent(control_);
  thread_.join();
  // Only after the join, since the reader also changes buffered_events_ and does so without the
  // lock.
  GiveBackBufferedKeys();
}

// Drops the oldest records until no more are left than buffered() reports, then writes each one
// back as a press followed by its release.
void ConsoleKeyboard::GiveBackBufferedKeys() {
  while (buffered_events_.size() > buffered()) buffered_events_.pop_front();
  std::vector<INPUT_RECORD> events;
  for (INPUT_RECORD down : buffered_events_) {
    events.push_back(down);
    INPUT_RECORD up = down;
    up.Event.KeyEvent.bKeyDown = FALSE;
    events.push_back(up);
  }
  buffered_events_.clear();
  DWORD written = 0;
  if (!events.empty() && console_.is_open()) {
    WriteConsoleInputW(console_.input(), events.data(), static_cast<DWORD>(events.size()),
                       &written);
  }
}

void ConsoleKeyboard::Notify() {
  {
    const std::lock_guard<std::mutex> hold(lock_);
    ++events_;
  }
  changed_.notify_all();
}

bool ConsoleKeyboard::ReadConsole() {
  const HANDLE in = console_.input();
  for (;;) {
    DWORD pending = 0;
    if (!GetNumberOfConsoleInputEvents(in, &pending)) return false;
    // ReadConsoleInputW blocks on an empty queue, so the count is checked before each batch of at
    // most 128 records.
    if (pending == 0) return true;
    std::vector<INPUT_RECORD> records(std::min<DWORD>(pending, 128));
    DWORD got = 0;
    if (!ReadConsoleInputW(in, records.data(), static_cast<DWORD>(records.size()), &got)) {
      return false;
    }
    bool delivered = false;
    for (DWORD i = 0; i < got; ++i) {
      const INPUT_RECORD& r = records[i];
      if (r.EventType == WINDOW_BUFFER_SIZE_EVENT) {
        console_.NoteResize();
        delivered = true;
        continue;
      }
      if (r.EventType != KEY_EVENT) continue;
      const KEY_EVENT_RECORD& k = r.Event.KeyEvent;
      // PrtSc mostly reaches a console program as its release alone.
      if (k.wVirtualKeyCode == kVkSnapshot) {
        const bool was_down = printscreen_down_;
        printscreen_down_ = k.bKeyDown;
        // A press and its release give one stroke, at the press; a release with no press before it
        // gives the stroke itself.
        if (!k.bKeyDown && was_down) continue;  // the release of a press seen
      } else if (!k.bKeyDown) {
        continue;
      }
      const ConsoleKey key{k.wVirtualKeyCode, static_cast<char16_t>(k.uChar.UnicodeChar),
                           k.dwControlKeyState};
      KeyStroke stroke;
      if (!StrokeForKey(key, stroke)) continue;
      // A repeat count of 0 is taken as 1. A count of 3 delivers three strokes and keeps a record
      // with count 1 for each one accepted, so that records and buffered keys can be matched one
      // to one.
      const WORD repeat = std::max<WORD>(1, k.wRepeatCount);
      for (WORD n = 0; n < repeat; ++n) {
        if (!Deliver(stroke)) continue;
        INPUT_RECORD once = r;
        once.Event.KeyEvent.bKeyDown = TRUE;
        once.Event.KeyEvent.wRepeatCount = 1;
        buffered_events_.push_back(once);
      }
      // Only the newest events can still have keys in the buffer.
      while (buffered_events_.size() > buffered()) buffered_events_.pop_front();
      delivered = true;
    }
    if (delivered) Notify();
  }
}

void ConsoleKeyboard::Run() {
  bool reading = false;
  // The end event is manual-reset and stays signalled, so it leaves the waits once seen; otherwise
  // the loop would spin.
  bool end_seen = false;
  for (;;) {
    // The break and the console wait until the hook is in; a request to
    // end wakes the main flow's wait once.
    HANDLE waits[4] = {control_, end_seen ? nullptr : console_events::EndEvent(),
                       console_events::BreakEvent(), console_.input()};
    DWORD count = 0;
    HANDLE active[4];
    for (int i = 0; i < 4; ++i) {
      // Before BeginReading, only control_ and the end event can be waited on. After the input is
      // closed its handle is left out, while the break stays in.
      if (!waits[i] || (i >= 2 && !reading) || (i == 3 && closed_)) continue;
      active[count++] = waits[i];
    }
    const DWORD r = WaitForMultipleObjects(count, active, FALSE, INFINITE);
    const HANDLE fired = r < WAIT_OBJECT_0 + count ? active[r - WAIT_OBJECT_0] : nullptr;
    bool quit = false;
    std::uint64_t asked = 0;
    {
      const std::lock_guard<std::mutex> hold(lock_);
      quit = quit_;
      reading = reading_;
      // Taken before the console is read, so the read below covers each request counted here.
      asked = reads_asked_;
    }
    if (quit) break;
    if (fired && fired == console_events::EndEvent()) {
      end_seen = true;
      Notify();
    }
    if (fired && fired == console_events::BreakEvent()) {
      Deliver(SpecialStroke(SpecialKey::kBreak, shift::kCtrl));
      Notify();
    }
    // Runs after every wake, whichever handle fired, so a request signalled through control_ also
    // drains the input.
    if (reading && !closed_ && !ReadConsole()) {
      {
        const std::lock_guard<std::mutex> hold(lock_);
        closed_ = true;
      }
      Notify();
    }
    // Requests are marked done even when the input is closed or not yet being read, so reads_done_
    // still catches up with them.
    if (asked != 0) {
      {
        const std::lock_guard<std::mutex> hold(lock_);
        reads_done_ = std::max(reads_done_, asked);
      }
      changed_.notify_all();
    }
    if (r == WAIT_FAILED) break;
  }
  {
    const std::lock_guard<std::mutex> hold(lock_);
    // Also reached when the wait fails; from here on BeginReading does nothing.
    stopped_ = true;
  }
  changed_.notify_all();
}

// The console's break event still comes once its input has gone.
void ConsoleKeyboard::Poll() { AskReader(kPollBound, true); }

}  // namespace machine::windows
