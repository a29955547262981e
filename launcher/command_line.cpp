/*
 * Settles, from the argument count and one exact string comparison, whether the process ends
 * before a run. CommandLineExit picks a constant text and Answer writes it, its result becoming
 * the exit status; what matches no option falls through to the usage line. main calls this before
 * it constructs the host machine, so the texts go out through plain stdio.
 */
#include "launcher/command_line.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace tarnwick {
namespace {

// One literal joined across the #ifdef: each branch has to supply its own last lines and the
// closing semicolon.
constexpr std::string_view kHelp =
    "Usage: tarnwick\n"
    "Set night, snow or normal racing in the DOS stock-car game's nascar.exe.\n"
    "\n"
    "Start it in the directory that holds the game's files. It sounds five\n"
    "beeps, draws the 80x25 menu and asks one question:\n"
    "  1        night racing (also any other answer, an empty line included)\n"
    "  2        snow racing\n"
    "  3        normal racing\n"
    "  Q, q     quit without writing anything\n"
    "then writes the chosen picture names into nascar.exe, plays the\n"
    "engine-start sound and wishes a good race.\n"
    "\n"
    "Keys while it runs:\n"
    "  Enter                   accept the answer\n"
    "  Backspace, Del          delete before or under the cursor\n"
    "  Left, Right, Home, End  move; Ctrl+Left, Ctrl+Right move by words\n"
    "  Ins                     switch between overwrite and insert mode\n"
    "  Ctrl+End                delete to the end of the line\n"
    "  Esc                     erase the line\n"
    "  Ctrl+C, Ctrl+Break      stop the program\n"
    "  Ctrl+S, Pause           pause until the next key\n"
    "  Ctrl+P, Ctrl+PrtSc      printer echo on or off (with no print service\n"
    "                          the run ends with \"Device timeout\")\n"
    "\n"
    "Options (a run takes none):\n"
#ifdef _WIN32
    "  --help, /?  show this help and exit\n"
    "  --version   show the version and exit\n"
    "\n"
    "More in README.txt, which comes with tarnwick.exe in its zip.\n";
#else
    "  --help     show this help and exit\n"
    "  --version  show the version and exit\n"
    "\n"
    "More in the manual page: man 6 tarnwick\n"
    "Before installing, from the source tree: man -l doc/tarnwick.6\n";
#endif

// TARNWICK_VERSION must expand to a string literal, since it is joined to its neighbours at
// compile time.
constexpr std::string_view kVersion = "tarnwick " TARNWICK_VERSION "\n";

constexpr std::string_view kUsage =
    "Usage: tarnwick [--help | --version] (a run takes no arguments)\n";

// Writes the whole answer to standard output; 0, or 1 when it was not taken.
int Answer(std::string_view text, bool output_closed) {
  // Tested first because writes to /dev/null succeed, which would give 0 for a lost answer. No
  // call has failed here, so EBADF is named directly.
  if (output_closed) {
    std::fprintf(stderr, "tarnwick: cannot write to standard output: %s\n", std::strerror(EBADF));
    return 1;
  }
  // fwrite may only fill stdio's buffer; an error such as a full disk can first show in the
  // fflush, so both results count.
  const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
  if (std::fflush(stdout) == 0 && written) return 0;
  // Saved at once, as later library calls may change errno.
  const int error = errno;
  std::fprintf(stderr, "tarnwick: cannot write to standard output: %s\n", std::strerror(error));
  return 1;
}

}  // namespace

std::optional<int> CommandLineExit(int argc, const char* const* argv, bool output_closed) {
  if (argc <= 1) return std::nullopt;
  // Options don't combine: "--help --version" makes argc 3 and ends in the usage error.
  if (argc == 2) {
    const std::string_view argument(argv[1]);
    if (argument == "--help") return Answer(kHelp, output_closed);
#ifdef _WIN32
    // The Windows way of asking a console program for its help.
    if (argument == "/?") return Answer(kHelp, output_closed);
#endif
    if (argument == "--version") return Answer(kVersion, output_closed);
  }
  std::fwrite(kUsage.data(), 1, kUsage.size(), stderr);
  return 2;
}

}  // namespace tarnwick
