// The device's shutdown thread: the end's wait returns once the thread has
// ended, not when its work is done while the thread is still in its own
// end (where the process's end would stop it). The thread's end is held
// open by a fiber-local value whose callback the system runs as the thread
// ends, after the work has returned.
#include "machine/windows/system/device_shutdown.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>

namespace {

using machine::windows::DeviceShutdown;

HANDLE g_release = nullptr;  // lets the ending thread go on
DWORD g_slot = FLS_OUT_OF_INDEXES;
std::atomic<bool> g_worked{false};
std::atomic<bool> g_ended{false};

void WINAPI AtThreadEnd(void*) {
  WaitForSingleObject(g_release, INFINITE);
  g_ended.store(true);
}

void Work() {
  g_worked.store(true);
  FlsSetValue(g_slot, &g_slot);  // the callback runs at this thread's end
}

TEST(DeviceShutdown, TheWaitIsForTheThreadsEndNotOnlyItsWork) {
  g_release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  g_slot = FlsAlloc(AtThreadEnd);
  ASSERT_NE(g_slot, FLS_OUT_OF_INDEXES);
  {
    DeviceShutdown shutdown;
    ASSERT_TRUE(shutdown.Start(Work));
    // The work returns at once; the thread is held in its end.
    EXPECT_FALSE(shutdown.WaitEnded(300));
    EXPECT_FALSE(g_ended.load());
    SetEvent(g_release);
    EXPECT_TRUE(shutdown.WaitEnded(INFINITE));
    EXPECT_TRUE(g_worked.load());
    EXPECT_TRUE(g_ended.load());
    EXPECT_FALSE(shutdown.Start(Work)) << "one shutdown at a time";
  }
  FlsFree(g_slot);
  CloseHandle(g_release);
}

TEST(DeviceShutdown, NothingStartedIsNothingToWaitFor) {
  DeviceShutdown shutdown;
  EXPECT_TRUE(shutdown.WaitEnded(0));
}

}  // namespace
