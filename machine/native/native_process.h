// The parts of a process on a real operating system that are the same on
// every system: the DOS version it answers, memory from the heap, and a
// device's shutdown run beside the end's remaining steps.
#pragma once
#include "machine/process.h"

namespace machine {

class NativeProcess : public Process {
 public:
  // How long the exit waits for a device's shutdown still running.
  static constexpr int kDeviceShutdownLimitMs = 500;

  SystemVersion Version() override;
  MemoryAnswer Reserve(std::size_t bytes, void*& block) override;
  void Release(void* block) override;
  // On a thread of its own; where none can be made, the device is left to
  // the end of the process.
  void ShutDownDevice(void (*shutdown)()) override;

 protected:
  // Waits up to kDeviceShutdownLimitMs for the device's shutdown; a device
  // that hangs (a sound server that never answers) is left behind and ends
  // with the process.
  static void WaitForDeviceShutdown();
};

}  // namespace machine
