// The way out of a running service. RaiseError, FailStartUp, the break, a
// request to end and EndProgram throw RunEnding on the main flow; the program's top alone
// catches it, once every service's frame has unwound (each dropping its own
// half-done work), and ends the run by the end reason in force.
#pragma once

namespace tarnwick {

struct RunEnding {};

// Marks the program as ending and unwinds to the top. Main flow only.
[[noreturn]] void UnwindToEnd();

}  // namespace tarnwick
