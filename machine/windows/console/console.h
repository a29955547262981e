// The Windows console the program runs in: its input and screen-buffer
// handles (standard handles when they are the console, else CONIN$ and
// CONOUT$, so a redirected stream still leaves the console to draw on),
// its modes and code pages, taken at start-up and given back at every end.
//
// For the run the screen buffer takes virtual-terminal sequences (Windows
// 10 1809 and later) and the input gives key events as they are: no line
// editing, no echo, Ctrl+C as a key (Ctrl+Break still comes as the console's
// break event). Both code pages are UTF-8 for the run.
//
// A console of the program's own (started from Explorer: a window shown,
// no other process attached) has its window sized to 80x25 for the run;
// after the run it stays, as the last screen left it, until a key is
// pressed, then takes its size back.
#pragma once
#include <windows.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

namespace machine::windows {

class Console {
 public:
  // The one console of the process.
  static Console& Get();

  // Takes the console's modes for the run; false when the process has no
  // console or its screen buffer takes no VT sequences.
  bool Open();
  bool is_open() const { return open_; }
  HANDLE input() const { return in_; }

  // Writes VT output (UTF-8) to the screen buffer.
  void Write(std::string_view utf8);
  // The visible window's size in cells; false when unknown.
  bool Size(int& rows, int& cols);
  // The cursor's place in the visible window, 1-based; 0 when unknown.
  void CursorAtStart(int& row, int& col) const {
    row = start_row_;
    col = start_col_;
  }
  // Set by a window-size event, taken by the display.
  void NoteResize() { resized_ = true; }
  bool TakeResize() { return resized_.exchange(false); }

  // What must reach the screen at any end before the modes go back (colours
  // reset, cursor shown): kept up to date by the display.
  void SetExitSequence(std::string sequence);
  // Run before the modes are given back at the end (the keyboard's stop).
  void SetBeforeClose(std::function<void()> before) { before_close_ = std::move(before); }

  // Gives the modes and code pages back; the console stays usable for the
  // end's own writes. Callable again.
  void GiveBackModes();
  // Everything given back: the before-close step, the exit sequence, the
  // modes. From the end, the exception filter or a control-event thread;
  // runs once.
  void Close();
  // In a console of the program's own, after Close: waits for a key (keys
  // typed before are dropped, nobody else would read them), then gives the
  // window its size back. Returns at once in a shared console.
  void HoldOwnWindow();

 private:
  Console() = default;
  static constexpr SHORT kWineBufferWidth = 32000;
  void WidenWineBuffer();
  void SizeOwnWindow();

  std::mutex lock_;  // the writes and exit_sequence_
  // Set by Open on the main flow before any part on another thread is
  // given the console; only read after.
  bool open_ = false;
  HANDLE in_ = nullptr;
  HANDLE out_ = nullptr;
  DWORD in_mode_ = 0;
  DWORD out_mode_ = 0;
  UINT in_code_page_ = 0;
  UINT out_code_page_ = 0;
  bool modes_taken_ = false;
  bool buffer_widened_ = false;
  COORD buffer_size_{};
  bool own_window_ = false;
  COORD own_buffer_size_{};  // the window's buffer and place before the run
  SMALL_RECT own_window_rect_{};
  bool own_window_sized_ = false;
  int start_row_ = 0;
  int start_col_ = 0;
  std::atomic<bool> resized_{false};    // set on the loop's thread, taken by the display
  std::string exit_sequence_;           // under lock_
  std::function<void()> before_close_;  // set on the main flow before the run
  std::atomic<bool> closed_{false};     // whichever thread closes first
};

}  // namespace machine::windows
