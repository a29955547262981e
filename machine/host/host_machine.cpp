#include "machine/host/host_machine.h"

#include <csignal>

namespace machine::host {
namespace {

// Probe answers come within a few milliseconds; a terminal that sends none
// costs this much once.
constexpr int kProbeTimeoutMs = 250;

Terminal& OpenTerminal() {
  std::signal(SIGPIPE, SIG_IGN);  // a closed output pipe only fails the write
  Terminal& t = Terminal::Get();
  if (t.Open() == Terminal::Opened::kOpen) t.Probe(kProbeTimeoutMs);
  return t;
}

}  // namespace

HostMachine::HostMachine()
    : terminal(OpenTerminal()),
      display(terminal),
      keyboard(terminal, &display),
      streams(terminal.fd()),
      process(terminal, keyboard),
      machine(RecordOf(*this)) {
  Use(machine);
}

}  // namespace machine::host
