// The program's arguments. A run takes none; --help (on Windows also /?)
// and --version answer on standard output, anything else is a usage error.
// Nothing here touches the terminal or a file.
#pragma once
#include <optional>

namespace tarnwick {

// The exit status when the arguments ask for no run (0 after --help or
// --version, 1 when that answer could not be written, 2 for a usage error,
// reported on standard error); nothing when the program is to run.
// `output_closed`: standard output was closed at the start (and is now
// /dev/null), so an answer cannot be written.
std::optional<int> CommandLineExit(int argc, const char* const* argv, bool output_closed = false);

}  // namespace tarnwick
