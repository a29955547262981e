#include "machine/posix/posix_machine.h"

#include <csignal>

#include "machine/posix/os/thread_stack_default.h"

namespace machine::posix {
namespace {

// Probe answers come within a few milliseconds; a terminal that sends none
// costs this much once.
constexpr int kProbeTimeoutMs = 250;

// The stack each thread of the process reserves: the devices' threads are
// shallow loops, and the address space they reserve counts against a limit
// on it (RLIMIT_AS).
constexpr std::size_t kThreadStackBytes = 1024 * 1024;

Terminal& OpenTerminal() {
  Terminal& t = Terminal::Get();
  if (t.Open() == Terminal::Opened::kOpen) t.Probe(kProbeTimeoutMs);
  return t;
}

}  // namespace

ThreadStacks::ThreadStacks() { os::SetDefaultThreadStack(kThreadStackBytes); }

QuietDeviceFaults::QuietDeviceFaults() {
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
}

PosixMachine::PosixMachine()
    : loop(Terminal::Get()),
      terminal(OpenTerminal()),
      display(terminal, loop),
      keyboard(terminal, loop),
      streams(terminal.fd(), &loop.flow_wake()),
      process(terminal, loop, keyboard),
      files(&loop.flow_wake()),
      machine(RecordOf(*this)) {
  const bool loop_started = terminal.is_open() && loop.Start();
  if (terminal.opened() == Terminal::Opened::kNoRoom) {
    process.SetStartUpShortage(Process::Shortage::kDescriptors);
  } else if ((terminal.is_open() && !loop_started) || !tone_clock.started() || !speaker.started()) {
    process.SetStartUpShortage(Process::Shortage::kMemory);  // a device without its thread
  }
  Use(machine);
}

}  // namespace machine::posix
