// The controlling terminal: raw mode, the start-up probe of what it can
// do, reads and writes, its size, and putting it back as it was at every
// end, signals included. Only the terminal's loop reads it.
#pragma once
#include <termios.h>

#include <string>
#include <string_view>

#include "machine/posix/terminal/terminal_features.h"
#include "machine/posix/terminal/terminal_replies.h"
#include "machine/posix/terminal/terminal_signals.h"

namespace machine::posix {

class Terminal {
 public:
  // Parts of the sequence written when the terminal is handed back; the
  // signal handlers write them too.
  enum class ExitSlot { kKeyboard = 0, kDisplay = 1 };

  static Terminal& Get();

  // Opens /dev/tty and enters raw mode; the loop's wake must be made
  // first (kNoRoom without it). Keys already waiting were read by
  // the cooked terminal (Enter as LF): they are kept as input, as the keys
  // that were pressed. kNoRoom: there is a terminal, but no descriptor left
  // to reach it with.
  enum class Opened { kOpen, kNoTerminal, kNoRoom };
  Opened Open();
  // What the last Open answered.
  Opened opened() const { return opened_; }
  bool is_open() const { return fd_ >= 0; }
  int fd() const { return fd_; }

  // Asks what the terminal can do; waits up to timeout_ms for each round's
  // answers. Bytes typed meanwhile are kept as input.
  void Probe(int timeout_ms);
  const TerminalFeatures& features() const { return features_; }

  // Waits while the terminal's output is suspended, but once the run ends
  // (EndWrites, or a request to end) only for what is left of a bounded
  // time; what does not go then is dropped.
  void Write(std::string_view bytes);
  // Writes what the terminal takes within ms; false when not all of it went.
  bool WriteWithin(std::string_view bytes, int ms);
  // From here on every write is bounded: the end must finish on a terminal
  // whose output is suspended or gone.
  void EndWrites();

  // Rows and columns now; 0, 0 when unknown.
  void Size(int& rows, int& cols) const;

  // Reads what input is there now, typed-ahead bytes from the probe first.
  // Returns the count, 0 at none, -1 when the terminal has gone.
  int Read(char* buf, int size);
  // True once after each change of the window's size.
  bool TakeResize();

  // What the slot's owner writes at the end (exit) and writes again when
  // the terminal is taken back after a stop (enter).
  void SetExitSequence(ExitSlot slot, std::string_view bytes);
  void SetEnterSequence(ExitSlot slot, std::string_view bytes);
  // The end, in steps: one slot's exit sequence written (and no longer
  // written again); the modes put back as they were (replies in flight
  // drained first); then Close, which writes what slots are left, puts the
  // modes back if that has not been done, removes the handlers and closes.
  // Giving the modes back leaves the input queue to the shell: no query is
  // sent, and only where the probe's answers are still on their way are they
  // read, up to the probe's limit, one byte at a time; keys read among them,
  // the keys the program read but never took (keys_for_shell) and input
  // taken but never read are put back. Nothing else may read the terminal
  // by then.
  void GiveBackSlot(ExitSlot slot);
  // A sequence the keyboard had begun to read (`cut_input`) is read to its
  // end within what is left of the end's writing limit: a reply's rest
  // never reaches the shell.
  void GiveBackModes(std::string_view keys_for_shell = {}, std::string_view cut_input = {});
  void Close();

 private:
  Terminal() = default;

  Opened OpenTty();
  void TakeKeysWaiting();
  void PutBack(std::string_view bytes);
  // Runs wait(deadline_ms) on what is left of the end's budget; what it used
  // comes off the budget.
  template <typename Wait>
  void WithinEndBudget(Wait&& wait);

  // The main flow's, but for what Read uses (typed_ahead_, late_sentinels_,
  // features_.sentinels), which is the loop's while it runs and the main
  // flow's before it starts and after it stops.
  int fd_ = -1;
  Opened opened_ = Opened::kNoTerminal;
  bool modes_given_back_ = false;
  // The end's writes and reads wait, all together, this long at most for a
  // terminal that takes no output or has not ended a reply; -1 until the
  // end. What each wait used comes off it.
  long long end_budget_ms_ = -1;
  termios saved_{};  // the settings before raw mode
  TerminalFeatures features_;
  std::string typed_ahead_;
  int probe_timeout_ms_ = 0;
  int sentinels_sent_ = 0;
  SentinelWatch late_sentinels_;                 // answers that came after the probe, read as keys
  terminal_signals::CallerDispositions caller_;  // the main flow's, from Open to Close
};

}  // namespace machine::posix
