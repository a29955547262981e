#include "machine/native/native_process.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

namespace machine {
namespace {

// The system has no DOS; it answers as the last DOS the launcher was made for.
constexpr SystemVersion kVersion{6, 22};

// The device shutdown running beside the end; never destroyed (the process
// ends without static destructors).
struct DeviceShutdown {
  std::mutex lock;
  std::condition_variable finished;
  bool running = false;
};
DeviceShutdown& TheDeviceShutdown() {
  static auto* shutdown = new DeviceShutdown;
  return *shutdown;
}

}  // namespace

SystemVersion NativeProcess::Version() { return kVersion; }

Process::MemoryAnswer NativeProcess::Reserve(std::size_t bytes, void*& block) {
  block = ::operator new(bytes, std::nothrow);
  return block ? MemoryAnswer::kReserved : MemoryAnswer::kNoRoom;
}

void NativeProcess::Release(void* block) { ::operator delete(block); }

void NativeProcess::ShutDownDevice(void (*shutdown)()) {
  DeviceShutdown& s = TheDeviceShutdown();
  {
    const std::lock_guard<std::mutex> hold(s.lock);
    s.running = true;
  }
  try {
    std::thread([shutdown, &s] {
      shutdown();
      const std::lock_guard<std::mutex> hold(s.lock);
      s.running = false;
      s.finished.notify_all();
    }).detach();
  } catch (const std::system_error&) {
    const std::lock_guard<std::mutex> hold(s.lock);
    s.running = false;
  }
}

void NativeProcess::WaitForDeviceShutdown() {
  DeviceShutdown& s = TheDeviceShutdown();
  std::unique_lock<std::mutex> hold(s.lock);
  s.finished.wait_for(hold, std::chrono::milliseconds(kDeviceShutdownLimitMs),
                      [&] { return !s.running; });
}

}  // namespace machine
