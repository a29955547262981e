#include "machine/windows/console/console_loop.h"

#include <chrono>

namespace machine::windows {
namespace {

// How long a close, log-off or shut-down event holds the system off; the
// system ends the process after 5 s (close) at the latest.
constexpr DWORD kEndWaitMs = 4500;

// The control handler's way to the loop: the system runs the handler on a
// thread of its own, at any time while it is installed. Written by the
// loop's constructor and destructor; g_handlers counts the handlers that may
// hold the loop, and the destructor waits for none.
std::atomic<ConsoleLoop*> g_loop{nullptr};
std::atomic<int> g_handlers{0};

BOOL WINAPI OnControlEvent(DWORD event) { return ConsoleLoop::Handle(event) ? TRUE : FALSE; }

long long NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

ConsoleLoop::ConsoleLoop() {
  g_loop.store(this);
  SetConsoleCtrlHandler(OnControlEvent, TRUE);
  thread_ = std::thread([this] { Run(); });
}

ConsoleLoop::~ConsoleLoop() {
  SetConsoleCtrlHandler(OnControlEvent, FALSE);
  ConsoleLoop* self = this;
  g_loop.compare_exchange_strong(self, nullptr);
  SetEvent(ended_);  // a close handler still waiting returns
  for (int n; (n = g_handlers.load()) != 0;) g_handlers.wait(n);
  {
    const std::lock_guard<std::mutex> hold(parts_);
    quit_ = true;
  }
  SetEvent(look_);
  if (thread_.joinable()) thread_.join();
  for (const HANDLE h : {break_, end_, ended_, break_taken_, look_}) CloseHandle(h);
}

bool ConsoleLoop::Handle(DWORD event) {
  g_handlers.fetch_add(1);
  ConsoleLoop* loop = g_loop.load();
  const bool taken = loop && loop->OnControl(event);
  if (g_handlers.fetch_sub(1) == 1) g_handlers.notify_all();
  return taken;
}

bool ConsoleLoop::OnControl(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT: SetEvent(break_); return true;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      end_request_.store(kEndedOnRequest);
      SetEvent(end_);
      WaitForSingleObject(ended_, kEndWaitMs);
      return true;
    default: return false;
  }
}

void ConsoleLoop::Add(Input* input) {
  {
    const std::lock_guard<std::mutex> hold(parts_);
    input_ = input;
  }
  Look();
}

void ConsoleLoop::Add(Timed* timed) {
  {
    const std::lock_guard<std::mutex> hold(parts_);
    timed_ = timed;
  }
  Look();
}

// The loop's own thread may remove a part (an end run from a fault there):
// it holds the lock already.
void ConsoleLoop::Remove(Input* input) {
  if (std::this_thread::get_id() == thread_.get_id()) {
    if (input_ == input) input_ = nullptr;
    return;
  }
  const std::lock_guard<std::mutex> hold(parts_);
  if (input_ == input) input_ = nullptr;
}

void ConsoleLoop::Remove(Timed* timed) {
  if (std::this_thread::get_id() == thread_.get_id()) {
    if (timed_ == timed) timed_ = nullptr;
    return;
  }
  const std::lock_guard<std::mutex> hold(parts_);
  if (timed_ == timed) timed_ = nullptr;
}

void ConsoleLoop::Pause(int ms) {
  if (ms <= 0 || EndRequest() != 0) return;
  WaitForSingleObject(end_, static_cast<DWORD>(ms));
}

DWORD ConsoleLoop::TimeoutMs(long long due_ms) const {
  if (due_ms < 0) return INFINITE;
  const long long left = due_ms - NowMs();
  return left <= 0 ? 0 : static_cast<DWORD>(left);
}

void ConsoleLoop::Run() {
  bool end_seen = false;  // the request to end wakes the loop once
  for (;;) {
    HANDLE waits[4];
    DWORD count = 0;
    HANDLE console = nullptr;
    long long due_ms = -1;
    {
      const std::lock_guard<std::mutex> hold(parts_);
      if (quit_) return;
      waits[count++] = look_;
      if (!end_seen) waits[count++] = end_;
      if (input_) {
        if (input_->TakesBreaks()) waits[count++] = break_;
        console = input_->ConsoleInput();
        if (console) waits[count++] = console;
      }
      if (timed_) due_ms = timed_->DueMs();
    }
    const DWORD r = WaitForMultipleObjects(count, waits, FALSE, TimeoutMs(due_ms));
    const HANDLE fired = r < WAIT_OBJECT_0 + count ? waits[r - WAIT_OBJECT_0] : nullptr;
    const std::lock_guard<std::mutex> hold(parts_);
    if (quit_) return;
    if (r == WAIT_FAILED) {
      if (input_) input_->LoopEnded();
      return;
    }
    const Input::Came came{fired && fired == console, fired == break_, fired == end_};
    if (came.end_request) end_seen = true;
    if (input_) input_->Serve(came);
    if (came.brk) SetEvent(break_taken_);
    if (timed_) {
      const long long due = timed_->DueMs();
      if (due >= 0 && NowMs() >= due) timed_->Tick();
    }
  }
}

}  // namespace machine::windows
