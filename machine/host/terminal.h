// The controlling terminal: raw mode, the start-up probe of what it can
// do, writes, waits for input and resizes, and putting it back as it was at
// every end, signals included.
#pragma once
#include <termios.h>

#include <functional>
#include <string>
#include <string_view>

#include "machine/host/terminal_probe.h"

namespace machine::host {

class Terminal {
 public:
  // Parts of the sequence written when the terminal is handed back; the
  // signal handlers write them too.
  enum class ExitSlot { kKeyboard = 0, kDisplay = 1 };

  static Terminal& Get();

  // Opens /dev/tty and enters raw mode; false with no controlling terminal.
  bool Open();
  bool is_open() const { return fd_ >= 0; }
  int fd() const { return fd_; }

  // Asks what the terminal can do; waits up to timeout_ms for the answers.
  // Bytes typed meanwhile are kept as input.
  void Probe(int timeout_ms);
  const TerminalFeatures& features() const { return features_; }

  void Write(std::string_view bytes);

  // Rows and columns now; 0, 0 when unknown.
  void Size(int& rows, int& cols) const;

  // Waits until input can be read, the window changed size, or the time is
  // up (-1: no limit). Returns a set of Wake bits.
  enum Wake { kTimedOut = 0, kInput = 1, kResized = 2 };
  int Wait(int timeout_ms);
  // Reads what input is there now, typed-ahead bytes from the probe first.
  // Returns the count, 0 at none, -1 when the terminal has gone.
  int Read(char* buf, int size);
  // True once after each change of the window's size.
  bool TakeResize();

  void SetExitSequence(ExitSlot slot, std::string_view bytes);
  // Run first by Close: the reader of the terminal's input stops.
  void SetBeforeClose(std::function<void()> stop_reader) { before_close_ = std::move(stop_reader); }
  // Writes the exit sequences, drains replies in flight, restores termios.
  void Close();

 private:
  Terminal() = default;

  int fd_ = -1;
  termios saved_{};  // the settings before raw mode
  TerminalFeatures features_;
  std::string typed_ahead_;
  std::function<void()> before_close_;
};

}  // namespace machine::host
