/*
 * Feeds program output through libvterm and turns the result into DOS terms. Bytes enter by Feed,
 * which updates the emulator's cells and calls back synchronously into this object for bells and
 * cursor or alternate-screen changes. Reads then combine those recorded fields with cells and
 * cursor positions fetched from libvterm on demand. Callers count rows and columns from 1 while
 * libvterm counts from 0, so the conversion happens at this boundary.
 */
#include "tests/support/vt_screen.h"

#include <vterm.h>

namespace testing_support {
namespace {

// ANSI colour order back to DOS colour numbers (bits 0 and 2 swapped).
constexpr int kAnsiToDos[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Indexed by DOS colour number. Entry 6 is brown with a halved green, so a plain AA AA 00 matches
// nothing.
constexpr std::uint8_t kVga[16][3] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
};

// Gives the DOS number of a cell's colour, or -1 for the default colour, a palette index from 16
// up, or an RGB value outside the table. Index 11, for example, becomes 8 + kAnsiToDos[3] = 14.
int DosColour(const VTermColor& c, bool background, bool* rgb) {
  if (background ? VTERM_COLOR_IS_DEFAULT_BG(&c) : VTERM_COLOR_IS_DEFAULT_FG(&c)) return -1;
  if (VTERM_COLOR_IS_INDEXED(&c)) {
    const int idx = c.indexed.idx;
    if (idx < 8) return kAnsiToDos[idx];
    if (idx < 16) return 8 + kAnsiToDos[idx - 8];
    return -1;
  }
  // Set before the search, so an RGB colour that is no DOS colour still reports true along with
  // -1.
  if (rgb) *rgb = true;
  for (int i = 0; i < 16; ++i) {
    if (c.rgb.red == kVga[i][0] && c.rgb.green == kVga[i][1] && c.rgb.blue == kVga[i][2]) return i;
  }
  return -1;
}

}  // namespace

// Encodes one code point in one to four bytes by its size: U+00E9 gives 0xC0 | 3 and 0x80 | 0x29,
// the bytes C3 A9.
std::string Utf8(char32_t u) {
  std::string out;
  if (u < 0x80) {
    out += static_cast<char>(u);
  } else if (u < 0x800) {
    out += static_cast<char>(0xC0 | (u >> 6));
    out += static_cast<char>(0x80 | (u & 0x3F));
  } else if (u < 0x10000) {
    out += static_cast<char>(0xE0 | (u >> 12));
    out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (u & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (u >> 18));
    out += static_cast<char>(0x80 | ((u >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (u & 0x3F));
  }
  return out;
}

VtScreen::VtScreen(int rows, int cols) : rows_(rows), cols_(cols) {
  vt_ = vterm_new(rows, cols);
  vterm_set_utf8(vt_, 1);
  screen_ = vterm_obtain_screen(vt_);
  state_ = vterm_obtain_state(vt_);
  vterm_screen_enable_altscreen(screen_, 1);
  // Static because libvterm keeps the pointer to this table instead of copying it.
  static const VTermScreenCallbacks callbacks = [] {
    VTermScreenCallbacks cb{};
    cb.settermprop = [](VTermProp prop, VTermValue* val, void* user) {
      return OnSetTermProp(prop, val, user);
    };
    cb.bell = [](void* user) { return OnBell(user); };
    return cb;
  }();
  // Registered before the reset, so the properties the reset sets are already reported to this
  // object.
  vterm_screen_set_callbacks(screen_, &callbacks, this);
  vterm_screen_reset(screen_, 1);
}

VtScreen::~VtScreen() { vterm_free(vt_); }

int VtScreen::OnSetTermProp(int prop, void* val, void* user) {
  auto* self = static_cast<VtScreen*>(user);
  const auto* v = static_cast<VTermValue*>(val);
  switch (prop) {
    case VTERM_PROP_CURSORVISIBLE: self->cursor_visible_ = v->boolean; break;
    case VTERM_PROP_CURSORSHAPE: self->cursor_shape_ = v->number; break;
    case VTERM_PROP_CURSORBLINK: self->cursor_blink_ = v->boolean; break;
    case VTERM_PROP_ALTSCREEN:
      // Only ever set: leaving the alternate screen does not clear it, so a test can ask after the
      // program has ended.
      if (v->boolean) self->alt_screen_entered_ = true;
      break;
    default: break;
  }
  return 1;
}

int VtScreen::OnBell(void* user) {
  ++static_cast<VtScreen*>(user)->bells_;
  return 1;
}

void VtScreen::Feed(std::string_view bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }

std::string VtScreen::TakeAnswers() {
  std::string out;
  char buf[256];
  for (;;) {
    // Each read removes what it returns, so the loop joins answers longer than the buffer and a
    // second call returns only newer ones.
    const size_t n = vterm_output_read(vt_, buf, sizeof buf);
    if (n == 0) break;
    out.append(buf, n);
  }
  return out;
}

void VtScreen::Resize(int rows, int cols) {
  rows_ = rows;
  cols_ = cols;
  vterm_set_size(vt_, rows, cols);
}

VtCell VtScreen::Cell(int row, int col) const {
  VTermScreenCell c{};
  vterm_screen_get_cell(screen_, VTermPos{row - 1, col - 1}, &c);
  VtCell out;
  // Only the cell's first code point is kept; combining marks after it are dropped.
  out.ch = c.chars[0];
  out.blink = c.attrs.blink;
  out.bold = c.attrs.bold;
  out.fg = DosColour(c.fg, false, &out.fg_rgb);
  out.bg = DosColour(c.bg, true, nullptr);
  return out;
}

std::string VtScreen::RowText(int row) const {
  std::string out;
  for (int col = 1; col <= cols_; ++col) {
    const char32_t ch = Cell(row, col).ch;
    out += ch == 0 ? std::string(" ") : Utf8(ch);
  }
  return out;
}

int VtScreen::cursor_row() const {
  VTermPos p;
  vterm_state_get_cursorpos(state_, &p);
  return p.row + 1;
}

int VtScreen::cursor_col() const {
  VTermPos p;
  vterm_state_get_cursorpos(state_, &p);
  return p.col + 1;
}

std::string Trimmed(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

}  // namespace testing_support
