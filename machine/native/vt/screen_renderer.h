// Turns text memory into terminal output. It keeps a mirror of what the
// terminal shows, so each render sends only the cells that changed, SGR only
// where the colour changes, and the cheapest cursor moves.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "machine/pc/text_screen.h"

namespace machine::vt {

struct RenderOptions {
  bool truecolor = false;               // exact VGA colours through 24-bit SGR
  bool synchronized_output = false;     // wrap each paint in mode 2026
  bool background_colour_erase = true;  // erases fill in the pen's background
  bool blink = true;                    // SGR 5 blinks: sent for blinking cells
  bool self_blink = false;              // BlinkTick blinks them; SGR 5 never sent
  bool cursor_styles = true;            // DECSCUSR understood
  bool eight_colours = false;           // 30-37 and 40-47 only: bright is bold, no 24-bit
  // The hand-back erases the black blanks from the cursor on in the
  // terminal's own colours: rxvt-unicode draws no cursor on a cell of an
  // explicit background when its own is not black.
  bool end_on_default_background = false;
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

  // Appends what brings the terminal to `screen` and its cursor. Takes the
  // screen's row operations: rows it scrolled since the last render are
  // scrolled on the terminal.
  void Render(TextScreen& screen, std::string& out);

  // The PC's text blink: the time each phase lasts (16 frames at 70 Hz).
  static constexpr int kBlinkPhaseMs = 229;
  // Where the terminal shows SGR 5 steady: true while cells that blink
  // are shown.
  bool blinking() const { return options_.self_blink && !blinking_cells_.empty(); }
  // The next phase of the blink: blinking cells hidden or shown again,
  // drawn from what the terminal shows, the cursor put back.
  void BlinkTick(std::string& out);
  // The hand-back: cursor at the hardware cursor, shown, in style
  // `cursor_style` (DECSCUSR, 0 for the terminal's default), colours reset.
  void Release(TextScreen& screen, int cursor_style, std::string& out);
  // What must reach the terminal if the program is killed now: colours
  // reset, cursor shown in its start-up style.
  std::string ResetSequence(int cursor_style) const;

 private:
  struct MirrorCell {
    Cell cell;
    bool known = false;
    bool hidden = false;  // a blinking cell drawn in the blink's off phase
  };
  struct Pen {
    int fg = -1;  // -1: unknown
    int bg = -1;
    int blink = -1;
  };

  // Where the cursor should be shown, and how.
  struct CursorWish {
    bool visible = false;
    int row = 1;
    int col = 1;
    int style = -1;  // DECSCUSR
  };

  static int Index(int row, int col) { return (row - 1) * TextScreen::kMaxCols + (col - 1); }

  void Paint(TextScreen& screen, bool with_cursor, std::string& out);
  bool PaintCells(TextScreen& screen, std::string& out);
  bool PaintRow(const TextScreen& screen, int r, int cols, std::string& out);
  // The cell differs from what the terminal shows.
  bool Changed(const TextScreen& screen, int r, int c) const;
  void WriteShortGap(const TextScreen& screen, int r, int c, std::string& out);
  int BlankRun(const TextScreen& screen, int r, int c, int cols) const;
  void EraseRun(int r, int c, int run, std::uint8_t attr, std::string& out);
  CursorWish WantedCursor(const TextScreen& screen, bool with_cursor) const;
  // The cursor as wished, `move` taking it there.
  void ShowCursor(const CursorWish& cursor, const std::string& move, std::string& out);
  void FollowOps(TextScreen& screen, std::string& out);
  void MarkBlanked(int first, int last);
  void ScrollRegion(int first, int last, int count, Cell blank, std::string& out);
  // The blink bit as SGR sends it: always 0 where the renderer blinks.
  int PenBlink(std::uint8_t attr) const;
  bool SelfBlinks(Cell c) const;
  void CountBlinking();
  void ShowCursorAgain(std::string& out);
  void ClearBeside(const TextScreen& screen, int rows, std::string& out);
  // After the hand-back's reset: the black blanks from the cursor on, erased.
  void EraseAtCursor(const TextScreen& screen, int row, int col, std::string& out);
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
  // Terminal rows whose screen row was blanked: beside them is cleared,
  // again after each invalidation; and those still to be cleared.
  std::array<bool, TextScreen::kMaxRows> row_blanked_{};
  std::array<bool, TextScreen::kMaxRows> beside_pending_{};
  bool mirror_known_ = false;  // the mirror holds what the terminal shows
  Pen pen_;
  int cur_row_ = 0;  // the terminal's cursor; 0 when unknown
  int cur_col_ = 0;
  int shown_visible_ = -1;  // -1 unknown
  int shown_row_ = 0;       // where the shown cursor stands
  int shown_col_ = 0;
  bool blink_off_ = false;  // the blink's phase: blinking glyphs hidden
  // The mirror's cells that the renderer blinks, in paint order, as Index
  // gives them; made by each paint.
  std::vector<int> blinking_cells_;
  int shown_style_ = -1;  // DECSCUSR style last sent, -1 none
  bool styled_ = false;   // a style was sent: put the start-up one back
};

}  // namespace machine::vt
