#include "machine/posix/posix_machine.h"

#include <pthread.h>

#include <csignal>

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

ThreadStacks::ThreadStacks() {
  pthread_attr_t small;
  if (pthread_attr_init(&small) == 0) {
    pthread_attr_setstacksize(&small, kThreadStackBytes);
    pthread_setattr_default_np(&small);
    pthread_attr_destroy(&small);
  }
}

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
