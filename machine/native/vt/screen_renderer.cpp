#include "machine/native/vt/screen_renderer.h"

#include <algorithm>
#include <cstdio>

#include "machine/pc/cp437.h"

namespace machine::vt {
namespace {

// DOS colour number to the ANSI colour order (bits 0 and 2 swapped).
constexpr int kAnsiOrder[8] = {0, 4, 2, 6, 1, 5, 3, 7};

struct Rgb {
  int r, g, b;
};
constexpr Rgb kVgaPalette[16] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
};

// The most parameters one SGR sequence carries.
constexpr int kMaxSgrParams = 10;

// A run of this many equal blanks is erased (ECH) instead of written.
constexpr int kEraseRunMin = 10;

void AppendNumber(int n, std::string& out) { out += std::to_string(n); }

std::size_t Digits(int n) {
  std::size_t digits = 1;
  for (; n >= 10; n /= 10) ++digits;
  return digits;
}

// The length of AppendCsi(n, ...), n at least 1.
std::size_t CsiLength(int n) { return 3 + (n != 1 ? Digits(n) : 0); }

// The length of CUP to (row, col).
std::size_t AbsoluteLength(int row, int col) {
  if (row == 1 && col == 1) return 3;
  return 3 + Digits(row) + (col != 1 ? 1 + Digits(col) : 0);
}

void AppendCsi(int n, char final, std::string& out) {
  out += "\x1b[";
  if (n != 1) AppendNumber(n, out);
  out += final;
}

bool IsBlank(Cell c) { return c.code == ' ' || c.code == 0; }

// DECSCUSR; style 0 asks for the terminal's own default. The 0 is always
// written: qtermwidget prints the final of the form without a parameter.
void AppendCursorStyle(int style, std::string& out) {
  out += "\x1b[";
  AppendNumber(style, out);
  out += " q";
}

}  // namespace

ScreenRenderer::ScreenRenderer(RenderOptions options) : options_(options) {}

void ScreenRenderer::SetTerminalSize(int rows, int cols) {
  if (rows == term_rows_ && cols == term_cols_) return;
  term_rows_ = rows;
  term_cols_ = cols;
  Invalidate();
}

void ScreenRenderer::Invalidate() {
  for (MirrorCell& m : mirror_) m.known = false;
  blinking_cells_.clear();
  mirror_known_ = false;
  beside_pending_ = row_blanked_;  // clear beside every blanked row again
  pen_ = Pen{};
  cur_row_ = cur_col_ = 0;
  shown_visible_ = -1;
  shown_style_ = -1;  // the terminal may have another shape by now
}

std::pair<int, int> ScreenRenderer::CursorInside(const TextScreen& screen) const {
  const int rows = std::max(1, std::min(screen.rows(), term_rows_));
  const int cols = std::max(1, std::min(screen.cols(), term_cols_));
  return {std::clamp(screen.cursor_row(), 1, rows), std::clamp(screen.cursor_col(), 1, cols)};
}

// The cheapest way from the terminal's cursor to (row, col): the absolute
// position, or, where the cursor is known, a step along its row (forward,
// back, or a carriage return and forward) or down to the next row. Ties go
// to the absolute position and, on a row, to the carriage return.
void ScreenRenderer::MoveTo(int row, int col, std::string& out) {
  if (row == cur_row_ && col == cur_col_) return;
  enum class Way { kAbsolute, kForward, kBack, kReturn, kNextRow };
  Way way = Way::kAbsolute;
  std::size_t cost = AbsoluteLength(row, col);
  if (cur_row_ != 0) {
    Way alt = Way::kAbsolute;
    std::size_t alt_cost = 0;
    if (row == cur_row_) {
      if (col > cur_col_) {
        alt = Way::kForward;
        alt_cost = CsiLength(col - cur_col_);
      } else {
        const std::size_t back = CsiLength(cur_col_ - col);
        const std::size_t cr = 1 + (col > 1 ? CsiLength(col - 1) : 0);
        alt = back < cr ? Way::kBack : Way::kReturn;
        alt_cost = std::min(back, cr);
      }
    } else if (row == cur_row_ + 1 && cur_row_ < term_rows_) {
      alt = Way::kNextRow;
      alt_cost = 2 + (col > 1 ? CsiLength(col - 1) : 0);
    }
    if (alt != Way::kAbsolute && alt_cost < cost) way = alt;
  }
  switch (way) {
    case Way::kAbsolute:
      out += "\x1b[";
      if (row != 1 || col != 1) {
        AppendNumber(row, out);
        if (col != 1) {
          out += ';';
          AppendNumber(col, out);
        }
      }
      out += 'H';
      break;
    case Way::kForward: AppendCsi(col - cur_col_, 'C', out); break;
    case Way::kBack: AppendCsi(cur_col_ - col, 'D', out); break;
    case Way::kReturn:
    case Way::kNextRow:
      out += way == Way::kReturn ? "\r" : "\r\n";  // raw mode: a line feed only moves down
      if (col > 1) AppendCsi(col - 1, 'C', out);
      break;
  }
  cur_row_ = row;
  cur_col_ = col;
}

void ScreenRenderer::AppendColour(int colour, bool background, std::string& out) const {
  if (options_.truecolor && !options_.eight_colours) {
    const Rgb& c = kVgaPalette[colour];
    out += background ? "48;2;" : "38;2;";
    AppendNumber(c.r, out);
    out += ';';
    AppendNumber(c.g, out);
    out += ';';
    AppendNumber(c.b, out);
    return;
  }
  const int ansi = kAnsiOrder[colour & 7];
  if (background) {
    AppendNumber(40 + ansi, out);
  } else {
    AppendNumber((colour >= 8 && !options_.eight_colours ? 90 : 30) + ansi, out);
  }
}

void ScreenRenderer::SetPen(std::uint8_t attr, std::string& out) {
  const int fg = attr & 0x0F;
  const int bg = (attr >> 4) & 0x07;
  const int blink = PenBlink(attr);
  if (fg == pen_.fg && bg == pen_.bg && blink == pen_.blink) return;
  // Each setting is a group of parameters; a sequence carries at most
  // kMaxSgrParams of them, since some terminals drop a longer one whole
  // (mlterm takes 10).
  std::string params;
  int count = 0;
  out += "\x1b[";
  const auto add = [&](int n, auto&& append) {
    if (count > 0 && count + n > kMaxSgrParams) {
      out += params;
      out += "m\x1b[";
      params.clear();
      count = 0;
    }
    if (count > 0) params += ';';
    count += n;
    append();
  };
  const bool eight = options_.eight_colours;
  const bool direct = options_.truecolor && !eight;
  const int colour_params = direct ? 5 : 1;
  const bool reset = pen_.fg < 0 || pen_.bg < 0 || pen_.blink < 0;
  if (reset) add(1, [&] { params += '0'; });
  // 90-97 switch intensity on where a terminal takes them as bold + 30-37
  // (the Linux console), and 30-37 never switch it off: a normal colour
  // after a bright one says so on every terminal.
  if (!reset && !direct && fg < 8 && pen_.fg >= 8) add(1, [&] { params += "22"; });
  // With 8 colours the intensity is bold, the colour its base.
  if (eight && fg >= 8 && (reset || pen_.fg < 8)) add(1, [&] { params += '1'; });
  const bool colour_changed = eight ? (fg & 7) != (pen_.fg & 7) : fg != pen_.fg;
  if (reset || colour_changed) add(colour_params, [&] { AppendColour(fg, false, params); });
  if (reset || bg != pen_.bg) add(colour_params, [&] { AppendColour(bg, true, params); });
  if (reset ? blink != 0 : blink != pen_.blink) add(1, [&] { params += blink ? "5" : "25"; });
  out += params;
  out += 'm';
  pen_ = Pen{fg, bg, blink};
}

int ScreenRenderer::PenBlink(std::uint8_t attr) const {
  return options_.blink && !options_.self_blink ? attr >> 7 : 0;
}

bool ScreenRenderer::SelfBlinks(Cell c) const {
  return options_.self_blink && (c.attr & 0x80) != 0 && !IsBlank(c);
}

void ScreenRenderer::PutGlyph(Cell c, std::string& out) {
  const bool hide = blink_off_ && SelfBlinks(c);
  AppendUtf8(Cp437ToUnicode(hide ? ' ' : c.code), out);
  MirrorCell& m = mirror_[Index(cur_row_, cur_col_)];
  m.cell = c;
  m.known = true;
  m.hidden = hide;
  if (cur_col_ >= term_cols_) {
    cur_row_ = cur_col_ = 0;  // the terminal's pending wrap: position unsure
  } else {
    ++cur_col_;
  }
}

// A terminal larger than the screen: where a whole row of the screen was
// blanked, the rest of that terminal row is cleared too, and below the
// bottom row everything, so a cleared screen leaves no shell text around it.
void ScreenRenderer::ClearBeside(const TextScreen& screen, int rows, std::string& out) {
  for (int r = 1; r <= rows; ++r) {
    if (!beside_pending_[r - 1]) continue;
    beside_pending_[r - 1] = false;
    const bool right = term_cols_ > screen.cols();
    const bool below = r == screen.rows() && term_rows_ > screen.rows();
    if (!right && !below) continue;
    if (pen_.fg >= 0 || pen_.bg >= 0 || pen_.blink >= 0) {
      out += "\x1b[0m";  // the terminal's own colours outside the screen
      pen_ = Pen{};
    }
    if (right) {
      MoveTo(r, screen.cols() + 1, out);
      out += "\x1b[K";
    }
    if (below) {
      MoveTo(screen.rows() + 1, 1, out);
      out += "\x1b[J";
    }
  }
}

void ScreenRenderer::MarkBlanked(int first, int last) {
  for (int r = std::max(first, 1); r <= std::min(last, TextScreen::kMaxRows); ++r) {
    row_blanked_[r - 1] = true;
    beside_pending_[r - 1] = true;
  }
}

// The screen's row operations since the last paint, in order: scrolls the
// terminal can repeat are repeated (a scroll region and line feeds at its
// bottom, so rows outside it stay, and the mirror moves with it); blanked
// rows are cleared beside.
void ScreenRenderer::FollowOps(TextScreen& screen, std::string& out) {
  const ScreenOps ops = screen.TakeOps();
  // After a loss the screen's rows are drawn, not scrolled into place.
  bool follow =
      mirror_known_ && (ops.size == 0 || ops.ops[ops.size - 1].kind != ScreenOp::Kind::kLost);
  for (const ScreenOp& op : ops) {
    switch (op.kind) {
      case ScreenOp::Kind::kBlank: MarkBlanked(op.first, op.last); break;
      case ScreenOp::Kind::kScroll: {
        const int first = op.first, last = op.last;
        const bool repeat =
            follow && first >= 1 && last <= term_rows_ && last > first && op.count < last - first;
        if (repeat) {
          ScrollRegion(first, last, op.count, op.blank, out);
          for (int r = first; r + op.count <= last; ++r) {
            row_blanked_[r - 1] = row_blanked_[r + op.count - 1];
            beside_pending_[r - 1] = beside_pending_[r + op.count - 1];
          }
        }
        MarkBlanked(std::max(first, last - op.count + 1), last);
        break;
      }
      case ScreenOp::Kind::kLost:
        follow = false;
        MarkBlanked(1, TextScreen::kMaxRows);
        break;
    }
  }
}

void ScreenRenderer::Render(TextScreen& screen, std::string& out) { Paint(screen, true, out); }

bool ScreenRenderer::Changed(const TextScreen& screen, int r, int c) const {
  if (!screen.written(r, c)) return false;
  const MirrorCell& m = mirror_[Index(r, c)];
  if (!m.known) return true;
  const Cell want = screen.at(r, c);
  // Two blanks on the same background look alike whatever their
  // foreground or blink.
  if (IsBlank(want) && IsBlank(m.cell) && ((want.attr ^ m.cell.attr) & 0x70) == 0) return false;
  if (!(m.cell == want)) return true;
  return SelfBlinks(want) && m.hidden != blink_off_;
}

// A short gap of unchanged cells in the pen's colour before column c costs
// less to write again than to step over.
void ScreenRenderer::WriteShortGap(const TextScreen& screen, int r, int c, std::string& out) {
  if (cur_row_ != r || cur_col_ >= c || c - cur_col_ > 3) return;
  for (int g = cur_col_; g < c; ++g) {
    const Cell gc = screen.at(r, g);
    const bool cheap = screen.written(r, g) && gc.code >= 0x20 && gc.code < 0x7F &&
                       (gc.attr & 0x0F) == pen_.fg && ((gc.attr >> 4) & 7) == pen_.bg &&
                       PenBlink(gc.attr) == pen_.blink;
    if (!cheap) return;
  }
  while (cur_col_ < c) PutGlyph(screen.at(r, cur_col_), out);
}

// The changed blanks of one attribute from column c on, up to `cols`.
int ScreenRenderer::BlankRun(const TextScreen& screen, int r, int c, int cols) const {
  const Cell cell = screen.at(r, c);
  if (!IsBlank(cell)) return 1;
  int run = 1;
  while (c + run <= cols && Changed(screen, r, c + run) && IsBlank(screen.at(r, c + run)) &&
         screen.at(r, c + run).attr == cell.attr) {
    ++run;
  }
  return run;
}

// ECH: `run` cells from the cursor erased in the pen's background; the
// cursor stays.
void ScreenRenderer::EraseRun(int r, int c, int run, std::uint8_t attr, std::string& out) {
  AppendCsi(run, 'X', out);
  for (int k = 0; k < run; ++k) mirror_[Index(r, c + k)] = MirrorCell{Cell{' ', attr}, true};
}

// The changed cells of row r, left to right. Returns whether the cursor
// was moved to reach one.
bool ScreenRenderer::PaintRow(const TextScreen& screen, int r, int cols, std::string& out) {
  bool moved = false;
  for (int c = 1; c <= cols; ++c) {
    if (!Changed(screen, r, c)) continue;
    const Cell cell = screen.at(r, c);
    WriteShortGap(screen, r, c, out);
    const int run = BlankRun(screen, r, c, cols);
    const std::size_t before = out.size();
    MoveTo(r, c, out);
    moved = moved || out.size() != before;
    SetPen(cell.attr, out);
    if (run >= kEraseRunMin && options_.background_colour_erase) {
      EraseRun(r, c, run, cell.attr, out);
      c += run - 1;
    } else {
      PutGlyph(cell, out);
    }
  }
  return moved;
}

// What brings the terminal's cells to the screen's: the row operations,
// the clearing beside, then the changed cells. Returns whether the cursor
// was moved on the way (a scroll or a clear counts as one).
bool ScreenRenderer::PaintCells(TextScreen& screen, std::string& out) {
  const int rows = std::min(screen.rows(), term_rows_);
  const int cols = std::min(screen.cols(), term_cols_);
  FollowOps(screen, out);
  ClearBeside(screen, rows, out);
  bool moved = !out.empty();
  for (int r = 1; r <= rows; ++r) moved = PaintRow(screen, r, cols, out) || moved;
  CountBlinking();
  mirror_known_ = true;
  return moved;
}

// The cursor: shown only where text memory says so, inside the terminal.
ScreenRenderer::CursorWish ScreenRenderer::WantedCursor(const TextScreen& screen,
                                                        bool with_cursor) const {
  const auto [row, col] = CursorInside(screen);
  const int style = !options_.cursor_styles                            ? shown_style_
                    : screen.cursor_shape() == CursorShape::kUnderline ? 3
                                                                       : 1;
  return CursorWish{with_cursor && screen.cursor_visible(), row, col, style};
}

void ScreenRenderer::ShowCursor(const CursorWish& cursor, const std::string& move,
                                std::string& out) {
  if (!cursor.visible) {
    if (shown_visible_ != 0) out += "\x1b[?25l";
    shown_visible_ = 0;
    return;
  }
  out += move;
  shown_row_ = cursor.row;
  shown_col_ = cursor.col;
  if (shown_style_ != cursor.style) {
    AppendCursorStyle(cursor.style, out);
    shown_style_ = cursor.style;
    styled_ = true;
  }
  if (shown_visible_ != 1) out += "\x1b[?25h";
  shown_visible_ = 1;
}

// The cells' paint and the cursor's, as one synchronized update; the
// cursor hidden while the paint runs unless it never jumps.
void ScreenRenderer::Paint(TextScreen& screen, bool with_cursor, std::string& out) {
  std::string body;
  const bool body_moved = PaintCells(screen, body);
  const CursorWish cursor = WantedCursor(screen, with_cursor);
  std::string cursor_move;
  if (cursor.visible) MoveTo(cursor.row, cursor.col, cursor_move);
  const bool painting = !body.empty();
  if (!painting && cursor_move.empty() && shown_visible_ == (cursor.visible ? 1 : 0) &&
      (!cursor.visible || shown_style_ == cursor.style)) {
    return;
  }
  // A paint that only runs on from where the shown cursor stands and leaves
  // it there (an echoed key) needs no hiding.
  const bool keep_shown = cursor.visible && shown_visible_ == 1 && shown_style_ == cursor.style &&
                          !body_moved && cursor_move.empty();
  const bool synchronized = painting && options_.synchronized_output;
  if (synchronized) out += "\x1b[?2026h";
  if (painting && shown_visible_ != 0 && !keep_shown) {
    out += "\x1b[?25l";
    shown_visible_ = 0;
  }
  out += body;
  ShowCursor(cursor, cursor_move, out);
  if (synchronized) out += "\x1b[?2026l";
}

void ScreenRenderer::Release(TextScreen& screen, int cursor_style, std::string& out) {
  blink_off_ = false;  // what blinks is left shown
  Paint(screen, false, out);
  const auto [row, col] = CursorInside(screen);
  MoveTo(row, col, out);
  out += "\x1b[0m";
  pen_ = Pen{};
  if (options_.end_on_default_background) EraseAtCursor(screen, row, col, out);
  if (styled_) AppendCursorStyle(cursor_style, out);
  if (shown_visible_ != 1) out += "\x1b[?25h";
  shown_visible_ = 1;
}

void ScreenRenderer::EraseAtCursor(const TextScreen& screen, int row, int col, std::string& out) {
  const int cols = std::min(screen.cols(), term_cols_);
  int run = 0;
  while (col + run <= cols) {
    const Cell c = screen.at(row, col + run);
    if (!screen.written(row, col + run) || !IsBlank(c) || (c.attr & 0x70) != 0) break;
    ++run;
  }
  if (run == 0) return;
  if (col + run > cols) {
    out += "\x1b[K";
    run = TextScreen::kMaxCols - col + 1;
  } else {
    AppendCsi(run, 'X', out);
  }
  for (int k = 0; k < run; ++k) mirror_[Index(row, col + k)].known = false;
}

void ScreenRenderer::CountBlinking() {
  blinking_cells_.clear();
  if (!options_.self_blink) return;
  for (int i = 0; i < static_cast<int>(mirror_.size()); ++i) {
    if (mirror_[i].known && SelfBlinks(mirror_[i].cell)) blinking_cells_.push_back(i);
  }
}

void ScreenRenderer::ScrollRegion(int first, int last, int count, Cell blank, std::string& out) {
  // With background-colour erase the rows come in blank in the pen's
  // colour: the pen takes the new row's colour first.
  if (options_.background_colour_erase) SetPen(blank.attr, out);
  out += "\x1b[";
  AppendNumber(first, out);
  out += ';';
  AppendNumber(last, out);
  out += 'r';  // the region; the cursor goes home
  cur_row_ = cur_col_ = 1;
  MoveTo(last, 1, out);
  out.append(static_cast<std::size_t>(count), '\n');
  out += "\x1b[r";  // the whole screen again; the cursor goes home
  cur_row_ = cur_col_ = 1;
  for (int r = first; r <= last; ++r) {
    for (int c = 1; c <= TextScreen::kMaxCols; ++c) {
      MirrorCell& m = mirror_[Index(r, c)];
      if (r + count <= last) {
        m = mirror_[Index(r + count, c)];
      } else if (options_.background_colour_erase) {
        m = MirrorCell{Cell{' ', blank.attr}, true};
      } else {
        m = MirrorCell{};  // the terminal's default colour: to be written
      }
    }
  }
}

void ScreenRenderer::ShowCursorAgain(std::string& out) {
  if (shown_visible_ != 1) return;
  MoveTo(shown_row_, shown_col_, out);
  out += "\x1b[?25h";
}

// Only the cells that blink are looked at: the list the last paint made,
// in the order a paint goes, each drawn unless already in this phase.
void ScreenRenderer::BlinkTick(std::string& out) {
  blink_off_ = !blink_off_;
  if (!options_.self_blink) return;
  const int rows = std::min(TextScreen::kMaxRows, term_rows_);
  const int cols = std::min(TextScreen::kMaxCols, term_cols_);
  std::string body;
  for (const int i : blinking_cells_) {
    const int r = i / TextScreen::kMaxCols + 1;
    const int c = i % TextScreen::kMaxCols + 1;
    if (r > rows || c > cols || mirror_[i].hidden == blink_off_) continue;
    const Cell cell = mirror_[i].cell;
    MoveTo(r, c, body);
    SetPen(cell.attr, body);
    PutGlyph(cell, body);
  }
  if (body.empty()) return;
  if (options_.synchronized_output) out += "\x1b[?2026h";
  if (shown_visible_ == 1) out += "\x1b[?25l";
  out += body;
  ShowCursorAgain(out);
  if (options_.synchronized_output) out += "\x1b[?2026l";
}

std::string ScreenRenderer::ResetSequence(int cursor_style) const {
  std::string s = options_.synchronized_output ? "\x1b[?2026l\x1b[0m" : "\x1b[0m";
  if (styled_) AppendCursorStyle(cursor_style, s);
  s += "\x1b[?25h";
  return s;
}

}  // namespace machine::vt
