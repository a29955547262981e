// A device's shutdown on a thread of its own, run beside the end's last
// steps, and the end's wait for that thread to have ended.
//
// The wait is for the thread itself, not only for its work: a thread still
// ending when ExitProcess runs is stopped by the system wherever it is in
// its own end. Under Wine that end is pthread_exit, whose first call in the
// process loads libgcc_s under the loader's lock; stopped there, the thread
// leaves the lock held, every other thread's end and the process's own
// exit wait on it, and wineserver kills the process (SIGKILL). A thread
// that has ended is out of the system's list and is not stopped again.
#pragma once
#include <windows.h>

namespace machine::windows {

class DeviceShutdown {
 public:
  DeviceShutdown() = default;
  ~DeviceShutdown();
  DeviceShutdown(const DeviceShutdown&) = delete;
  DeviceShutdown& operator=(const DeviceShutdown&) = delete;

  // Runs shutdown() on a new thread; false when none can be made (the
  // device is then left to the end of the process). One at a time.
  bool Start(void (*shutdown)());
  // Waits up to ms for the thread to have ended; true once it has, or when
  // none was started. A thread that hangs (a sound server that never
  // answers) is left behind and ends with the process.
  bool WaitEnded(DWORD ms);

 private:
  static DWORD WINAPI Run(void* self);

  void (*shutdown_)() = nullptr;
  HANDLE thread_ = nullptr;
};

}  // namespace machine::windows
