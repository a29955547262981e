/*
 * Keeps one thread handle from Start to destruction; it both refuses a second Start and lets
 * WaitEnded test the thread itself.
 */
#include "machine/windows/system/device_shutdown.h"

namespace machine::windows {

DeviceShutdown::~DeviceShutdown() {
  if (thread_) CloseHandle(thread_);
}

DWORD WINAPI DeviceShutdown::Run(void* self) {
  static_cast<DeviceShutdown*>(self)->shutdown_();
  return 0;
}

bool DeviceShutdown::Start(void (*shutdown)()) {
  if (thread_) return false;
  // Stored before the thread exists, as Run reads it at once.
  shutdown_ = shutdown;
  thread_ = CreateThread(nullptr, 0, Run, this, 0, nullptr);
  return thread_ != nullptr;
}

bool DeviceShutdown::WaitEnded(DWORD ms) {
  return !thread_ || WaitForSingleObject(thread_, ms) == WAIT_OBJECT_0;
}

}  // namespace machine::windows
