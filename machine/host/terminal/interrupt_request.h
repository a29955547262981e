// The interrupt request: SIGINT from outside asks for Ctrl+Break as if the
// key had been pressed. The signal handler posts it; the keyboard, which
// polls `InterruptRequestFd()` beside the terminal, takes it and delivers
// the break key through the keyboard hook.
#pragma once

namespace machine::host {

// Async-signal-safe; a second request before the first is taken is one.
void PostInterruptRequest();
// True once per posted request; empties the descriptor.
bool TakeInterruptRequest();
// Readable while a request waits; -1 when the pipe could not be made.
int InterruptRequestFd();

}  // namespace machine::host
