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
  std::signal(SIGPIPE, SIG_IGN);  // a closed output pipe only fails the write
  Terminal& t = Terminal::Get();
  if (t.Open() == Terminal::Opened::kOpen) t.Probe(kProbeTimeoutMs);
  return t;
}

}  // namespace

ThreadStacks::ThreadStacks() { os::SetDefaultThreadStack(kThreadStackBytes); }

PosixMachine::PosixMachine()
    : terminal(OpenTerminal()),
      display(terminal),
      keyboard(terminal, &display),
      streams(terminal.fd()),
      process(terminal, keyboard),
      machine(RecordOf(*this)) {
  if (terminal.opened() == Terminal::Opened::kNoRoom) {
    process.SetStartUpShortage(Process::Shortage::kDescriptors);
  } else if ((terminal.is_open() && !keyboard.running()) || !tone_clock.started() ||
             !speaker.started()) {
    process.SetStartUpShortage(Process::Shortage::kMemory);  // a device without its thread
  }
  Use(machine);
}

}  // namespace machine::posix
