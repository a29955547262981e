// Reading the terminal's answers to the start-up probe, and draining any
// still on their way at the end.
#pragma once
#include <string>

#include "machine/host/terminal_probe.h"

namespace machine::host {

// Reads answers from fd into `features` until the primary-attributes
// sentinel arrives or timeout_ms pass; bytes that are no answer (keys typed
// meanwhile) are appended to `typed`.
void ReadReplies(int fd, int timeout_ms, TerminalFeatures& features, std::string& typed);

}  // namespace machine::host
