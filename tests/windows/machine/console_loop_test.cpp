// The console's loop: the control events reach the keyboard's hook as
// Ctrl+Break, and a break taken in or a request to end ends each wait of
// the main flow outside the keyboard (a silent pipe, another run's lock,
// the pause); closing the console is a request to end that holds the
// system off until the run has ended. (Wine cannot send these events: the
// tests call the handler as the system would.)
#include "machine/windows/console/console_loop.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "machine/windows/console/console.h"
#include "machine/windows/console/console_keyboard.h"
#include "machine/windows/system/win32_file_system.h"
#include "machine/windows/system/win32_streams.h"

namespace {

using machine::FileError;
using machine::FileHandle;
using machine::KeyStroke;
using machine::SpecialKey;
using machine::windows::ConsoleKeyboard;
using machine::windows::ConsoleLoop;

class BreakSeen final : public machine::KeyHook {
 public:
  bool OnKey(const KeyStroke& stroke) override {
    if (stroke.special == SpecialKey::kBreak && (stroke.shift & machine::shift::kCtrl)) ++breaks;
    return true;
  }
  std::atomic<int> breaks{0};
};

// A loop with the keyboard served and its hook in, as at a break check.
struct Served {
  Served() {
    keyboard.SetHook(&hook);
    keyboard.Poll();
  }
  ~Served() {
    keyboard.SetHook(nullptr);
    keyboard.Stop();
  }
  ConsoleLoop loop;
  ConsoleKeyboard keyboard{machine::windows::Console::Get(), loop};
  BreakSeen hook;
};

TEST(ConsoleLoop, TheBreakEventsReachTheHookAsCtrlBreak) {
  Served s;
  for (const DWORD event : {DWORD{CTRL_BREAK_EVENT}, DWORD{CTRL_C_EVENT}}) {
    const int before = s.hook.breaks.load();
    ASSERT_TRUE(ConsoleLoop::Handle(event));
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (s.hook.breaks.load() == before && std::chrono::steady_clock::now() < until) {
      s.keyboard.Wait(100);
    }
    EXPECT_EQ(s.hook.breaks.load(), before + 1) << event;
  }
  EXPECT_EQ(s.loop.EndRequest(), 0) << "a break is no request to end";
  EXPECT_FALSE(ConsoleLoop::Handle(0x1234)) << "an unknown event takes the system's course";
}

// Standard input a pipe, as a redirected run has it, for one test.
class PipedInput {
 public:
  PipedInput() {
    CreatePipe(&read_, &write_, nullptr, 0);
    was_ = GetStdHandle(STD_INPUT_HANDLE);
    SetStdHandle(STD_INPUT_HANDLE, read_);
  }
  ~PipedInput() {
    SetStdHandle(STD_INPUT_HANDLE, was_);
    CloseWriter();
    CloseHandle(read_);
  }
  void Write(const std::string& bytes) {
    DWORD n = 0;
    WriteFile(write_, bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr);
  }
  void CloseWriter() {
    if (write_) CloseHandle(write_);
    write_ = nullptr;
  }
  DWORD Waiting() const {
    DWORD available = 0;
    PeekNamedPipe(read_, nullptr, 0, nullptr, &available, nullptr);
    return available;
  }

 private:
  HANDLE read_ = nullptr;
  HANDLE write_ = nullptr;
  HANDLE was_ = nullptr;
};

// The wait for input without limit: a break ends it, a byte written later
// ends it ready, and the pipe's bytes come in order with none taken from
// the pipe ahead of the program.
TEST(ConsoleLoop, ABreakEndsTheWaitForASilentPipe) {
  Served s;
  PipedInput pipe;
  machine::windows::Win32Streams streams(s.loop.enders());
  ASSERT_FALSE(streams.InputIsConsole());
  EXPECT_FALSE(streams.InputReady(0));

  auto waiting = std::async(std::launch::async, [&] { return streams.InputReady(-1); });
  EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout)
      << "a silent pipe is waited for";
  ASSERT_TRUE(ConsoleLoop::Handle(CTRL_BREAK_EVENT));
  ASSERT_EQ(waiting.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  EXPECT_FALSE(waiting.get()) << "the break ends the wait";

  waiting = std::async(std::launch::async, [&] { return streams.InputReady(-1); });
  pipe.Write("ab");
  ASSERT_EQ(waiting.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  EXPECT_TRUE(waiting.get());
  EXPECT_EQ(streams.ReadIn(), 'a');
  EXPECT_EQ(pipe.Waiting(), 1u) << "the second byte stays in the pipe";
  EXPECT_TRUE(streams.InputReady(-1));
  EXPECT_EQ(streams.ReadIn(), 'b');
  pipe.CloseWriter();
  EXPECT_TRUE(streams.InputReady(-1)) << "the end is ready";
  EXPECT_EQ(streams.ReadIn(), -1);
}

// Another handle holds the file's lock until the test is over: a break
// ends the wait for it long before its limit.
TEST(ConsoleLoop, ABreakEndsTheWaitForAnotherRunsLock) {
  wchar_t dir[MAX_PATH], name[MAX_PATH];
  GetTempPathW(MAX_PATH, dir);
  GetTempFileNameW(dir, L"tw", 0, name);
  const HANDLE holder =
      CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  OVERLAPPED whole{};
  ASSERT_TRUE(LockFileEx(holder, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &whole));
  {
    Served s;
    machine::windows::Win32FileSystem files(s.loop.enders());
    std::string path;
    for (const wchar_t* c = name; *c; ++c) path += *c == L'\\' ? '/' : static_cast<char>(*c);
    FileHandle h = 0;
    ASSERT_EQ(files.Open(path, machine::FileAccess::kReadWrite, h), FileError::kNone);
    EXPECT_EQ(files.Lock(h, 0), FileError::kSharingViolation) << "held by the other handle";
    auto waiting = std::async(std::launch::async, [&] { return files.Lock(h, 60 * 60 * 1000); });
    ASSERT_TRUE(ConsoleLoop::Handle(CTRL_BREAK_EVENT));
    ASSERT_EQ(waiting.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_EQ(waiting.get(), FileError::kSharingViolation) << "the caller looks for the break";
    files.Close(h);
  }
  CloseHandle(holder);
  DeleteFileW(name);
}

// Closing the console: the pause and every wait after it end at once, and
// the handler holds the system off until the run has ended.
TEST(ConsoleLoop, ClosingTheConsoleIsARequestToEndThatWaitsForTheEnd) {
  Served s;
  std::atomic<bool> returned{false};
  auto pausing = std::async(std::launch::async, [&] { s.loop.Pause(60 * 60 * 1000); });
  std::thread system([&] {
    ConsoleLoop::Handle(CTRL_CLOSE_EVENT);
    returned = true;
  });
  ASSERT_EQ(pausing.wait_for(std::chrono::seconds(30)), std::future_status::ready)
      << "the request to end ends the pause";
  EXPECT_EQ(s.loop.EndRequest(), ConsoleLoop::kEndedOnRequest);
  EXPECT_EQ(machine::windows::WaitUnlessEnded(nullptr, INFINITE, s.loop.enders()),
            machine::windows::WaitEnd::kEnded)
      << "and every wait after it";
  EXPECT_FALSE(returned.load()) << "the handler holds the system off until the run has ended";
  s.loop.RunEnded();
  system.join();
  EXPECT_TRUE(returned.load());
}

}  // namespace
