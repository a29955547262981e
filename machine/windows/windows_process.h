// The process on Windows: what the program takes for a run and gives back
// at its end, and the end itself.
//
// What it takes, by the frame's steps:
// - floating-point rules on the main thread (floating_point_rules.h);
// - fault handlers: the system's error boxes for failing devices switched
//   off (a drive with no medium fails the call instead of asking the user);
// - break checking: the console's input modes (Ctrl+C as a key, no line
//   editing), set when the console was opened, and the control handler
//   (the console's loop);
// - the sound device and the tone clock (the sound's shutdown runs beside
//   the end's last steps on a thread whose end is waited for, bounded,
//   after the console is back: device_shutdown.h).
// An unhandled exception gives the console back before the system's own
// handling ends the process.
#pragma once
#include "machine/native/native_process.h"
#include "machine/windows/console/console.h"
#include "machine/windows/console/console_loop.h"
#include "machine/windows/system/device_shutdown.h"

namespace machine::windows {

class WindowsProcess final : public NativeProcess {
 public:
  WindowsProcess(Console& console, ConsoleLoop& loop);

  std::optional<std::string> Environment(const std::string& name) override;
  void SetFloatingPointRules() override;
  void GiveBackFloatingPoint() override;
  Fault TakeFault() override;
  void TakeFaultHandlers() override;
  void GiveBackFaultHandlers() override;
  void TakeBreakChecking() override {}
  void GiveBackBreakChecking() override;
  void GiveBackKeyboard() override {}
  void BeginEnd() override {}
  void Pause(int ms) override;
  int EndRequest() override;
  void ShutDownDevice(void (*shutdown)()) override;
  [[noreturn]] void Exit(int code) override;
  [[noreturn]] void Terminate() override;

 private:
  Console& console_;
  ConsoleLoop& loop_;
  DeviceShutdown device_shutdown_;
  bool handlers_taken_ = false;
  unsigned old_error_mode_ = 0;
};

}  // namespace machine::windows
