// Turns text memory into terminal output. It keeps a mirror of what the
// terminal shows, so each render sends only the cells that changed, SGR only
// where the colour changes, and the cheapest cursor moves.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <utility>

#include "machine/text_screen.h"

namespace machine::host {

struct RenderOptions {
  bool truecolor = false;            // exact VGA colours through 24-bit SGR
  bool synchronized_output = false;  // wrap each paint in mode 2026
};

class ScreenRenderer {
 public:
  explicit ScreenRenderer(RenderOptions options = {});

  // The terminal's size; cells outside it are not drawn. Changing it
  // forgets what the terminal shows.
  void SetTerminalSize(int rows, int cols);
  // The terminal's content and state are unknown: the next render redraws
  // every written cell.
  void Invalidate();

  // Appends what brings the terminal to `screen` and its cursor.
  void Render(const TextScreen& screen, std::string& out);
  // The hand-back: cursor at the hardware cursor, shown, in style
  // `cursor_style` (DECSCUSR, 0 for the terminal's default), colours reset.
  void Release(const TextScreen& screen, int cursor_style, std::string& out);
  // What must reach the terminal if the program is killed now: colours
  // reset, cursor shown in its start-up style.
  std::string ResetSequence(int cursor_style) const;

 private:
  struct MirrorCell {
    Cell cell;
    bool known = false;
  };
  struct Pen {
    int fg = -1;  // -1: unknown
    int bg = -1;
    int blink = -1;
  };

  void Paint(const TextScreen& screen, bool with_cursor, std::string& out);
  void ClearBeside(const TextScreen& screen, int rows, std::string& out);
  // The hardware cursor's cell, kept inside the terminal.
  std::pair<int, int> CursorInside(const TextScreen& screen) const;
  void MoveTo(int row, int col, std::string& out);
  void SetPen(std::uint8_t attr, std::string& out);
  void PutGlyph(Cell c, std::string& out);
  void AppendColour(int colour, bool background, std::string& out) const;

  RenderOptions options_;
  int term_rows_ = 25;
  int term_cols_ = 80;
  std::array<MirrorCell, TextScreen::kMaxCols * TextScreen::kMaxRows> mirror_{};
  // The row blankings already carried out beside the screen.
  std::array<std::uint32_t, TextScreen::kMaxRows> blankings_done_{};
  Pen pen_;
  int cur_row_ = 0;  // the terminal's cursor; 0 when unknown
  int cur_col_ = 0;
  int shown_visible_ = -1;  // -1 unknown
  int shown_style_ = -1;    // DECSCUSR style last sent, -1 none
  bool styled_ = false;     // a style was sent: put the start-up one back
};

}  // namespace machine::host
