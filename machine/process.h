// The operating system's side of a run: its version, the settings the
// program takes from it for the run and gives back at the end, requests to
// end from outside, and the end of the process.
#pragma once
#include <cstddef>
#include <optional>
#include <string>

namespace machine {

struct SystemVersion {
  int major = 0;
  int minor = 0;
  // major.minor as major * 100 + minor (2.10 is 210).
  constexpr int Number() const { return major * 100 + minor; }
};

class Process {
 public:
  virtual ~Process() = default;

  virtual SystemVersion Version() = 0;
  // The value of the environment entry of exactly that name, if there is one.
  virtual std::optional<std::string> Environment(const std::string& name) = 0;

  // The memory service: a block of `bytes` for the run, or why there is
  // none. Release gives a reserved block back.
  enum class MemoryAnswer { kReserved, kNoRoom, kArenaDamaged };
  virtual MemoryAnswer Reserve(std::size_t bytes, void*& block) = 0;
  virtual void Release(void* block) = 0;

  // The floating-point rules of the main flow: rounding to nearest (ties to
  // even), 64-bit precision; an invalid operation, a division by zero and an
  // overflow raise a fault that TakeFault reports to the main flow's next
  // look; denormal operands, underflow and inexact results pass. Set again
  // after every fault; given back (the system's default rules) in the last
  // exit step.
  virtual void SetFloatingPointRules() = 0;
  virtual void GiveBackFloatingPoint() = 0;
  enum class Fault { kNone, kInvalidOperation, kDivisionByZero, kOverflow };
  // The fault the main flow's arithmetic raised since the last look, once.
  virtual Fault TakeFault() = 0;

  // The handlers of processor and floating-point faults and of failing
  // devices, taken for the run and given back at its end.
  virtual void TakeFaultHandlers() = 0;
  virtual void GiveBackFaultHandlers() = 0;
  // The system's own handling of the break keys: switched off for the run
  // (keys come to the program as they are), set back at the end.
  virtual void TakeBreakChecking() = 0;
  virtual void GiveBackBreakChecking() = 0;
  // The keyboard as the system had it (the program's hook removed).
  virtual void GiveBackKeyboard() = 0;

  // What the host could not get for the run when the machine was made (a
  // thread, a descriptor for the terminal): the start-up reports it.
  enum class Shortage { kNone, kMemory, kDescriptors };
  virtual Shortage StartUpShortage() { return Shortage::kNone; }

  // The end has begun: from here on nothing given back may wait long on a
  // device (a terminal whose output is suspended or gone).
  virtual void BeginEnd() = 0;

  // Sleeps about ms milliseconds without using the processor; returns early
  // when a request to end arrives.
  virtual void Pause(int ms) = 0;

  // A request from outside to end the run (a terminating signal on the
  // host): 0 when none came, else what the end re-raises in Exit.
  virtual int EndRequest() = 0;
  // A connection that a request to end or a break shuts down at once, so
  // that a wait on it ends; -1 for none.
  virtual void CutAtEndRequest(int /*socket*/) {}
  // True once a break key (or the host's interrupt) has come in the run: a
  // wait on a device that takes nothing is given up.
  virtual bool BreakCame() { return false; }

  // Runs a device's shutdown, which may wait on the device. The host lets it
  // run beside the end's remaining steps and waits for it, bounded, only in
  // Exit; the simulated machine runs it at once.
  virtual void ShutDownDevice(void (*shutdown)()) = 0;

  // The end's last step, after the program has unwound to its top: returns
  // to the operating system with the exit code, or after an end request
  // ends the way that request asked (the signal again). The host's process
  // ends here; a simulated run returns, and so does the program's top.
  virtual void Exit(int code) = 0;
  // The oldest termination call: ends at once with no exit code (returning
  // as Exit does).
  virtual void Terminate() = 0;
};

}  // namespace machine
