/*
 * Turns console input records into key strokes and, at the end, puts back the keys the program
 * never took. The loop calls Serve, which delivers a break, reads the waiting records through
 * ReadConsole and wakes waiters through changed_. Until BeginReading is called, ConsoleInput gives
 * out no handle and nothing is read. lock_ guards the flags and counts shared between threads;
 * Stop leaves the loop before it hands keys back.
 */
#include "machine/windows/console/console_keyboard.h"

#include <algorithm>
#include <vector>

#include "machine/windows/console/console_keys.h"

namespace machine::windows {
namespace {

constexpr DWORD kVkSnapshot = 0x2C;

}  // namespace

ConsoleKeyboard::ConsoleKeyboard(Console& console, ConsoleLoop& loop)
    : console_(console), loop_(loop) {
  if (!console_.is_open()) closed_ = true;
  served_.store(true);
  loop_.Add(this);
  console_.SetBeforeClose([this] { Stop(); });
}

ConsoleKeyboard::~ConsoleKeyboard() { Stop(); }

void ConsoleKeyboard::BeginReading() {
  {
    const std::lock_guard<std::mutex> hold(lock_);
    if (reading_ || stopped_) return;
    reading_ = true;
  }
  loop_.Look();
}

void ConsoleKeyboard::Stop() {
  // Both the console's before-close step and the destructor come here; the exchange lets only the
  // first call through.
  if (!served_.exchange(false)) return;
  loop_.Remove(this);
  {
    const std::lock_guard<std::mutex> hold(lock_);
    stopped_ = true;
  }
  changed_.notify_all();
  GiveBackBufferedKeys();
}

void ConsoleKeyboard::GiveBackBufferedKeys() {
  while (buffered_events_.size() > buffered()) buffered_events_.pop_front();
  // What is left matches the strokes still in the buffer. Each goes back as a press and a release,
  // so the console's next reader sees whole key strokes.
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
        // A release with no press before it counts as the key stroke; after a press, which was
        // delivered itself, the release is skipped.
        const bool was_down = printscreen_down_;
        printscreen_down_ = k.bKeyDown;
        if (!k.bKeyDown && was_down) continue;  // the release of a press seen
      } else if (!k.bKeyDown) {
        continue;
      }
      const ConsoleKey key{k.wVirtualKeyCode, static_cast<char16_t>(k.uChar.UnicodeChar),
                           k.dwControlKeyState};
      KeyStroke stroke;
      if (!StrokeForKey(key, stroke)) continue;
      // A record with a repeat count of 3 becomes three strokes, and three saved records of count
      // 1, so that each can be dropped or given back singly. A count of 0 is taken as 1.
      const WORD repeat = std::max<WORD>(1, k.wRepeatCount);
      for (WORD n = 0; n < repeat; ++n) {
        // A stroke that was not accepted is not saved either, or buffered_events_ would fall out
        // of step with the buffer.
        if (!Deliver(stroke)) continue;
        INPUT_RECORD once = r;
        // A PrtSc known only by its release is saved as a press, the form GiveBackBufferedKeys
        // starts from.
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

HANDLE ConsoleKeyboard::ConsoleInput() {
  const std::lock_guard<std::mutex> hold(lock_);
  return reading_ && !closed_ ? console_.input() : nullptr;
}

// The break waits until the hook is in.
bool ConsoleKeyboard::TakesBreaks() {
  const std::lock_guard<std::mutex> hold(lock_);
  return reading_;
}

// The console is read when its handle says it holds events, when the
// reading begins, and when the main flow asks for the keys typed. The
// console's break event still comes once its input has gone.
void ConsoleKeyboard::Serve(Came came) {
  bool reading = false;
  bool closed = false;
  std::uint64_t asked = 0;
  std::uint64_t done = 0;
  {
    const std::lock_guard<std::mutex> hold(lock_);
    reading = reading_;
    closed = closed_;
    asked = reads_asked_;
    done = reads_done_;
  }
  if (came.end_request) Notify();
  if (came.brk) {
    Deliver(SpecialStroke(SpecialKey::kBreak, shift::kCtrl));
    Notify();
  }
  const bool look = came.console || !console_read_ || asked > done;
  if (reading && !closed && look) console_read_ = true;
  if (reading && !closed && look && !ReadConsole()) {
    {
      const std::lock_guard<std::mutex> hold(lock_);
      // From here on ConsoleInput returns null and Serve reads no more, but breaks are still
      // delivered.
      closed_ = true;
    }
    Notify();
  }
  bool answered = false;
  {
    const std::lock_guard<std::mutex> hold(lock_);
    // Answers only the requests counted before the read, even if nothing could be read. With asked
    // at 3 and a fourth request made during the read, reads_done_ becomes 3 and the fourth waits
    // for the next Serve.
    answered = asked > reads_done_;
    reads_done_ = std::max(reads_done_, asked);
  }
  if (answered) changed_.notify_all();
}

void ConsoleKeyboard::LoopEnded() {
  {
    const std::lock_guard<std::mutex> hold(lock_);
    stopped_ = true;
  }
  changed_.notify_all();
}

}  // namespace machine::windows
