// The terminal renderer, read back through a real terminal emulator.
#include "machine/native/vt/screen_renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "machine/pc/cp437.h"
#include "tests/support/vt_screen.h"

namespace {

using machine::Cell;
using machine::Cp437ToUnicode;
using machine::CursorShape;
using machine::TextScreen;
using machine::vt::RenderOptions;
using machine::vt::ScreenRenderer;
using testing_support::Trimmed;
using testing_support::VtScreen;

// Every written cell of the model must show on the emulator as its glyph,
// colours and blink; a blank shows its background only.
void ExpectShows(const TextScreen& model, const VtScreen& vt, int rows = 25, int cols = 80) {
  for (int r = 1; r <= rows; ++r) {
    for (int c = 1; c <= cols; ++c) {
      if (!model.written(r, c)) continue;
      const Cell want = model.at(r, c);
      const auto got = vt.Cell(r, c);
      const bool blank = want.code == ' ' || want.code == 0;
      const char32_t glyph = Cp437ToUnicode(want.code);
      ASSERT_EQ(got.ch == 0 ? U' ' : got.ch, glyph) << "cell " << r << "," << c;
      ASSERT_EQ(got.bg, (want.attr >> 4) & 7) << "background at " << r << "," << c;
      if (!blank) {
        ASSERT_EQ(got.fg, want.attr & 0x0F) << "foreground at " << r << "," << c;
        ASSERT_EQ(got.blink, (want.attr & 0x80) != 0) << "blink at " << r << "," << c;
        ASSERT_FALSE(got.bold);
      }
    }
  }
}

// The most parameters in any one SGR sequence of `out`.
int MostSgrParams(const std::string& out) {
  int most = 0;
  for (std::size_t at = out.find("\x1b["); at != std::string::npos;
       at = out.find("\x1b[", at + 1)) {
    std::size_t end = at + 2;
    while (end < out.size() &&
           (std::isdigit(static_cast<unsigned char>(out[end])) || out[end] == ';')) {
      ++end;
    }
    if (end == out.size() || out[end] != 'm') continue;
    const std::string params = out.substr(at + 2, end - at - 2);
    most = std::max(most, 1 + static_cast<int>(std::count(params.begin(), params.end(), ';')));
  }
  return most;
}

class RendererColours : public ::testing::TestWithParam<bool> {};

TEST_P(RendererColours, EveryCodeAndAttributeShowsExactly) {
  const bool truecolor = GetParam();
  TextScreen model;
  // All 256 codes, each with a different attribute, background black or not.
  for (int i = 0; i < 256; ++i) {
    const auto attr = static_cast<std::uint8_t>((i * 37) & 0xFF);
    model.Put(1 + i / 80, 1 + i % 80, Cell{static_cast<std::uint8_t>(i), attr});
  }
  for (int c = 1; c <= 80; ++c) model.Put(10, c, Cell{0xDB, static_cast<std::uint8_t>(c % 16)});
  ScreenRenderer renderer(RenderOptions{truecolor, false});
  VtScreen vt(25, 80);
  vt.Feed("\x1b[1m");  // a pen left bold by the shell must not leak in
  std::string out;
  renderer.Render(model, out);
  vt.Feed(out);
  ExpectShows(model, vt);
  EXPECT_EQ(vt.Cell(1, 1).fg_rgb, truecolor);
  EXPECT_FALSE(vt.alt_screen_entered());
  EXPECT_LE(MostSgrParams(out), 10) << "a longer SGR is dropped whole by some terminals";
}

INSTANTIATE_TEST_SUITE_P(Modes, RendererColours, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Truecolor" : "Ansi16"; });

TEST(Renderer, UnwrittenCellsKeepWhatTheTerminalShowed) {
  VtScreen vt(25, 80);
  for (int r = 1; r <= 25; ++r) vt.Feed(std::string(80, '#'));
  TextScreen model;
  model.Put(5, 5, Cell{'A', 0x0E});
  ScreenRenderer renderer;
  std::string out;
  renderer.Render(model, out);
  vt.Feed(out);
  EXPECT_EQ(vt.Cell(5, 5).ch, U'A');
  EXPECT_EQ(vt.Cell(5, 4).ch, U'#');
  EXPECT_EQ(vt.Cell(5, 6).ch, U'#');
  EXPECT_EQ(vt.Cell(25, 80).ch, U'#');
}

TEST(Renderer, SendsOnlyWhatChanged) {
  TextScreen model;
  model.FillRows(1, 25, Cell{' ', 0x07});
  for (int c = 1; c <= 40; ++c) model.Put(3, c, Cell{'x', 0x0E});
  ScreenRenderer renderer;
  VtScreen vt(25, 80);
  std::string first;
  renderer.Render(model, first);
  vt.Feed(first);

  std::string again;
  renderer.Render(model, again);
  EXPECT_EQ(again, "") << "nothing changed, nothing sent";

  model.Put(3, 41, Cell{'y', 0x0E});  // same colour, right after the cursor
  std::string one;
  renderer.Render(model, one);
  vt.Feed(one);
  EXPECT_EQ(vt.Cell(3, 41).ch, U'y');
  EXPECT_LE(one.size(), 16u) << "one character: " << one.size() << " bytes";
  EXPECT_EQ(one.find("\x1b[0"), std::string::npos) << "no colour change was needed";
  ExpectShows(model, vt);
}

TEST(Renderer, EchoAtTheShownCursorIsTheGlyphAlone) {
  TextScreen model;
  model.FillRows(1, 25, Cell{' ', 0x8E});
  model.SetCursor(13, 37);
  model.SetCursorVisible(true);
  ScreenRenderer renderer;
  VtScreen vt(25, 80);
  std::string out;
  renderer.Render(model, out);
  vt.Feed(out);

  model.Put(13, 37, Cell{'k', 0x8E});
  model.SetCursor(13, 38);
  out.clear();
  renderer.Render(model, out);
  EXPECT_EQ(out, "k");
  vt.Feed(out);

  // Inserting before the end redraws the rest and steps the cursor back:
  // the cursor is hidden meanwhile.
  model.Put(13, 37, Cell{'x', 0x8E});
  model.Put(13, 38, Cell{'k', 0x8E});
  out.clear();
  renderer.Render(model, out);
  vt.Feed(out);
  EXPECT_NE(out.find("\x1b[?25l"), std::string::npos) << out;
  EXPECT_TRUE(vt.cursor_visible());
  EXPECT_EQ(vt.cursor_col(), 38);
  ExpectShows(model, vt);
}

TEST(Renderer, CursorShapeAndVisibility) {
  TextScreen model;
  model.FillRows(1, 25, Cell{' ', 0x07});
  ScreenRenderer renderer;
  VtScreen vt(25, 80);
  std::string out;
  renderer.Render(model, out);
  vt.Feed(out);
  EXPECT_FALSE(vt.cursor_visible()) << "hidden while the program writes";

  model.SetCursor(13, 37);
  model.SetCursorShape(CursorShape::kUnderline);
  model.SetCursorVisible(true);
  out.clear();
  renderer.Render(model, out);
  vt.Feed(out);
  EXPECT_TRUE(vt.cursor_visible());
  EXPECT_EQ(vt.cursor_shape(), 2) << "underline";
  EXPECT_EQ(vt.cursor_row(), 13);
  EXPECT_EQ(vt.cursor_col(), 37);

  model.SetCursorShape(CursorShape::kHalfBlock);
  out.clear();
  renderer.Render(model, out);
  vt.Feed(out);
  EXPECT_EQ(vt.cursor_shape(), 1) << "block";

  model.SetCursorVisible(false);
  out.clear();
  renderer.Render(model, out);
  vt.Feed(out);
  EXPECT_FALSE(vt.cursor_visible());

  // The hand-back: colours reset, cursor shown in the terminal's own style.
  model.SetCursor(16, 1);
  out.clear();
  renderer.Release(model, 0, out);
  vt.Feed(out);
  vt.Feed("z");
  EXPECT_TRUE(vt.cursor_visible());
  EXPECT_EQ(vt.Cell(16, 1).ch, U'z');
  EXPECT_EQ(vt.Cell(16, 1).fg, -1) << "default colours after the hand-back";
  EXPECT_EQ(vt.Cell(16, 1).bg, -1);
}

// Both ends, the hand-back and the sequence for a kill, put the start-up
// style back with its parameter written out: qtermwidget shows the final
// "q" of a DECSCUSR that has none.
TEST(Renderer, CursorStyleResetAlwaysCarriesItsParameter) {
  for (const int style : {0, 2}) {
    TextScreen model;
    model.FillRows(1, 25, Cell{' ', 0x07});
    model.SetCursor(5, 5);
    model.SetCursorVisible(true);
    ScreenRenderer renderer;
    std::string out;
    renderer.Render(model, out);
    const std::string want = "\x1b[" + std::to_string(style) + " q";
    const std::string reset = renderer.ResetSequence(style);
    EXPECT_NE(reset.find(want), std::string::npos) << style;
    out.clear();
    renderer.Release(model, style, out);
    EXPECT_NE(out.find(want), std::string::npos) << style;
    for (const std::string& end : {reset, out}) {
      EXPECT_EQ(end.find("\x1b[ q"), std::string::npos) << "style " << style;
    }
  }
}

// Where the terminal draws no cursor on an explicit background
// (rxvt-unicode), the hand-back erases the black blanks from the cursor on
// in the terminal's own colours, and nothing else; elsewhere the screen is
// left as the program drew it.
TEST(Renderer, HandBackLeavesTheCursorOnTheTerminalsOwnBackground) {
  struct Case {
    bool option;
    int text_col;      // where "ab" stands on the cursor's row, 0 none
    int last_default;  // the last column erased in default colours, 0 none
  };
  for (const Case tc : {Case{true, 0, 80}, Case{true, 5, 4}, Case{false, 0, 0}}) {
    TextScreen model;
    model.FillRows(1, 25, Cell{' ', 0x07});
    if (tc.text_col) {
      model.Put(16, tc.text_col, Cell{'a', 0x0E});
      model.Put(16, tc.text_col + 1, Cell{'b', 0x0E});
    }
    model.SetCursor(16, 1);
    RenderOptions options;
    options.end_on_default_background = tc.option;
    ScreenRenderer renderer(options);
    VtScreen vt(25, 80);
    std::string out;
    renderer.Render(model, out);
    renderer.Release(model, 0, out);
    vt.Feed(out);
    EXPECT_TRUE(vt.cursor_visible());
    EXPECT_EQ(vt.cursor_row(), 16);
    EXPECT_EQ(vt.cursor_col(), 1);
    for (int c = 1; c <= 80; ++c) {
      const int want = c <= tc.last_default ? -1 : 0;
      ASSERT_EQ(vt.Cell(16, c).bg, want) << "column " << c << ", text at " << tc.text_col;
      ASSERT_EQ(vt.Cell(15, c).bg, 0) << "the row above stays black";
    }
    if (tc.text_col) {
      EXPECT_EQ(vt.Cell(16, tc.text_col).ch, U'a');
    }
  }
}

TEST(Renderer, SmallTerminalShowsTheTopLeftUntilItGrows) {
  TextScreen model;
  for (int r = 1; r <= 25; ++r)
    for (int c = 1; c <= 80; ++c)
      model.Put(r, c, Cell{static_cast<std::uint8_t>('a' + (r + c) % 26), 0x1F});
  model.SetCursor(20, 70);
  model.SetCursorVisible(true);
  ScreenRenderer renderer;
  renderer.SetTerminalSize(10, 40);
  VtScreen vt(10, 40);
  std::string out;
  renderer.Render(model, out);
  vt.Feed(out);
  ExpectShows(model, vt, 10, 40);
  EXPECT_EQ(vt.cursor_row(), 10) << "the cursor stays inside the terminal";
  EXPECT_EQ(vt.cursor_col(), 40);
  EXPECT_EQ(vt.RowText(10).substr(0, 40), vt.RowText(10)) << "nothing scrolled";

  vt.Resize(25, 80);
  renderer.SetTerminalSize(25, 80);
  out.clear();
  renderer.Render(model, out);
  vt.Feed(out);
  ExpectShows(model, vt);
}

TEST(Renderer, ALargerTerminalIsClearedBesideAndBelowTheScreen) {
  VtScreen vt(30, 100);
  for (int r = 1; r <= 30; ++r) vt.Feed(std::string(100, '#') + (r < 30 ? "\r\n" : ""));
  ScreenRenderer renderer;
  renderer.SetTerminalSize(30, 100);
  TextScreen model;
  model.Put(3, 3, Cell{'a', 0x0E});  // no clearing yet: the shell's text stays
  std::string out;
  renderer.Render(model, out);
  vt.Feed(out);
  EXPECT_EQ(vt.Cell(3, 90).ch, U'#');
  EXPECT_EQ(vt.Cell(28, 1).ch, U'#');

  model.FillRows(1, 25, Cell{' ', 0x07});
  model.Put(2, 29, Cell{'T', 0x0E});
  out.clear();
  renderer.Render(model, out);
  vt.Feed(out);
  for (int r = 1; r <= 30; ++r) {
    for (int c = (r <= 25 ? 81 : 1); c <= 100; ++c) {
      ASSERT_EQ(vt.Cell(r, c).ch, 0u) << "left at " << r << "," << c;
      ASSERT_EQ(vt.Cell(r, c).bg, -1) << "the terminal's own background at " << r << "," << c;
    }
  }
  ExpectShows(model, vt);

  // Scrolling blanks row 24 again; the rows beside the screen stay empty
  // and nothing else is redrawn beside it.
  vt.Feed("\x1b[26;1Hshell");
  model.ScrollUp(1, 24, Cell{' ', 0x07});
  out.clear();
  renderer.Render(model, out);
  vt.Feed(out);
  ExpectShows(model, vt);
  EXPECT_EQ(vt.Cell(26, 1).ch, U's') << "only a blanked bottom row clears below";
}

// Random edits, rendered after each batch of one to three: the terminal
// always shows the model, whichever moves, erases, scrolls of either region
// and colour changes the renderer chose.
TEST(Renderer, FollowsRandomEditsExactly) {
  for (bool truecolor : {false, true}) {
    std::mt19937 rng(1234);
    TextScreen model;
    ScreenRenderer renderer(RenderOptions{truecolor, true});
    VtScreen vt(25, 80);
    for (int round = 0; round < 300; ++round) {
      for (int edits = 1 + static_cast<int>(rng() % 3); edits > 0; --edits) {
        const int kind = static_cast<int>(rng() % 7);
        const auto attr = static_cast<std::uint8_t>(rng() % 4 == 0 ? rng() % 256 : 0x07);
        if (kind == 0) {
          model.FillRows(1, 24, Cell{' ', attr});
        } else if (kind == 1) {
          model.ScrollUp(1, 24, Cell{' ', attr});
        } else if (kind == 2) {
          model.ScrollUp(1, 25, Cell{' ', attr});
        } else {
          const int n = 1 + static_cast<int>(rng() % 30);
          int r = 1 + static_cast<int>(rng() % 25), c = 1 + static_cast<int>(rng() % 80);
          for (int k = 0; k < n; ++k) {
            const auto code = static_cast<std::uint8_t>(rng() % 3 == 0 ? ' ' : rng() % 256);
            model.Put(r, c, Cell{code, attr});
            if (++c > 80) {
              c = 1;
              r = r % 25 + 1;
            }
          }
        }
      }
      model.SetCursor(1 + static_cast<int>(rng() % 25), 1 + static_cast<int>(rng() % 80));
      model.SetCursorVisible(rng() % 2 == 0);
      std::string out;
      renderer.Render(model, out);
      vt.Feed(out);
      ASSERT_NO_FATAL_FAILURE(ExpectShows(model, vt)) << "round " << round;
      if (model.cursor_visible()) {
        ASSERT_TRUE(vt.cursor_visible());
        ASSERT_EQ(vt.cursor_row(), model.cursor_row());
        ASSERT_EQ(vt.cursor_col(), model.cursor_col());
      } else {
        ASSERT_FALSE(vt.cursor_visible());
      }
    }
  }
}

}  // namespace

namespace {

// A screen of distinct rows: row r shows its number in column 1..2.
TextScreen NumberedRows() {
  TextScreen model;
  model.FillRows(1, 25, Cell{' ', 0x07});
  for (int r = 1; r <= 25; ++r) {
    const std::string n = std::to_string(r);
    for (std::size_t i = 0; i < n.size(); ++i) {
      model.Put(r, 1 + static_cast<int>(i), Cell{static_cast<std::uint8_t>(n[i]), 0x0E});
    }
  }
  return model;
}

// Scrolled rows 1..24 reach the terminal as a scroll of those rows: row 25
// stays, the new row alone is drawn, and a terminal without
// background-colour erase still shows every cell in its colour.
TEST(Renderer, ScrollsTheRowsThatScrolled) {
  for (const bool bce : {true, false}) {
    TextScreen model = NumberedRows();
    RenderOptions options;
    options.background_colour_erase = bce;
    ScreenRenderer renderer(options);
    VtScreen vt(30, 80);
    std::string out;
    renderer.SetTerminalSize(30, 80);
    renderer.Render(model, out);
    vt.Feed(out);
    vt.Feed("\x1b[28;1Hshell");  // below the screen: outside the scrolled rows
    model.ScrollUp(1, 24, Cell{' ', 0x17});
    model.Put(24, 1, Cell{'N', 0x1E});
    out.clear();
    renderer.Render(model, out);
    vt.Feed(out);
    ExpectShows(model, vt);
    EXPECT_EQ(vt.Cell(28, 1).ch, U's') << "rows below the scrolled ones stay";
    EXPECT_NE(out.find("\x1b[1;24r"), std::string::npos) << "a scroll region";
    EXPECT_LT(out.size(), bce ? 60u : 220u) << "bce " << bce << ": " << out.size() << " bytes";
    EXPECT_EQ(out.find("\x1b[?2026"), std::string::npos);
    if (!bce) {
      EXPECT_EQ(out.find('X'), std::string::npos) << "no erase where erases lose colour";
    }
  }
}

TEST(Renderer, WithoutBackgroundEraseBlanksAreWritten) {
  TextScreen model;
  model.FillRows(1, 25, Cell{' ', 0x17});
  RenderOptions options;
  options.background_colour_erase = false;
  ScreenRenderer renderer(options);
  VtScreen vt(25, 80);
  std::string out;
  renderer.Render(model, out);
  vt.Feed(out);
  ExpectShows(model, vt);
  EXPECT_EQ(out.find('X'), std::string::npos) << "no ECH";
  EXPECT_EQ(out.find("\x1b[K"), std::string::npos) << "no EL";
  EXPECT_EQ(vt.Cell(25, 80).ch, U' ') << "written, not erased";
}

// Where SGR 5 shows steady the renderer blinks: no SGR 5 sent, blinking
// glyphs hidden and shown at each tick, other cells and the cursor left
// where they are, and the hand-back leaves the text shown.
TEST(Renderer, BlinksItselfWhereTheTerminalShowsBlinkSteady) {
  TextScreen model;
  model.FillRows(1, 25, Cell{' ', 0x07});
  const std::string text = "Gentlemen";
  for (std::size_t i = 0; i < text.size(); ++i) {
    model.Put(15, 30 + static_cast<int>(i), Cell{static_cast<std::uint8_t>(text[i]), 0x8E});
  }
  model.Put(15, 29, Cell{' ', 0x8E});  // a blank blinks invisibly: never redrawn
  model.Put(3, 3, Cell{'s', 0x0E});
  model.SetCursor(13, 37);
  model.SetCursorVisible(true);
  RenderOptions options;
  options.self_blink = true;  // SGR 5 would blink, or not, or show a bright background
  ScreenRenderer renderer(options);
  VtScreen vt(25, 80);
  std::string out;
  renderer.Render(model, out);
  vt.Feed(out);
  EXPECT_TRUE(renderer.blinking());
  EXPECT_EQ(out.find(";5m"), std::string::npos) << "no SGR 5";
  EXPECT_EQ(Trimmed(vt.RowText(15)), std::string(29, ' ') + text);
  for (const bool hidden : {true, false, true}) {
    out.clear();
    renderer.BlinkTick(out);
    vt.Feed(out);
    EXPECT_EQ(Trimmed(vt.RowText(15)), hidden ? "" : std::string(29, ' ') + text);
    EXPECT_EQ(vt.Cell(15, 30).bg, 0);
    EXPECT_EQ(vt.Cell(3, 3).ch, U's');
    EXPECT_TRUE(vt.cursor_visible());
    EXPECT_EQ(vt.cursor_row(), 13);
    EXPECT_EQ(vt.cursor_col(), 37);
    EXPECT_LT(out.size(), 48u) << out.size() << " bytes a tick: the glyphs, two moves, the cursor";
  }
  // A render in the hidden phase keeps the new text hidden too.
  model.Put(15, 39, Cell{'!', 0x8E});
  out.clear();
  renderer.Render(model, out);
  vt.Feed(out);
  EXPECT_EQ(vt.Cell(15, 39).ch == 0 ? U' ' : vt.Cell(15, 39).ch, U' ');
  out.clear();
  renderer.Release(model, 0, out);
  vt.Feed(out);
  EXPECT_EQ(Trimmed(vt.RowText(15)), std::string(29, ' ') + text + "!");

  model.FillRows(15, 15, Cell{' ', 0x07});
  ScreenRenderer steady(options);
  out.clear();
  steady.Render(model, out);
  EXPECT_FALSE(steady.blinking()) << "nothing to blink, no wake-ups";
}

// A blink phase draws the cells that blink where they are now: after a
// scroll moved them, a write replaced one with steady text and a resize
// made the terminal redraw, each tick hides exactly the blinking glyphs.
TEST(Renderer, BlinkFollowsTheCellsThatBlinkNow) {
  TextScreen model;
  model.FillRows(1, 25, Cell{' ', 0x07});
  const std::string text = "Start";
  for (int row : {10, 20}) {
    for (std::size_t i = 0; i < text.size(); ++i) {
      model.Put(row, 5 + static_cast<int>(i), Cell{static_cast<std::uint8_t>(text[i]), 0x8E});
    }
  }
  model.SetCursor(1, 1);
  model.SetCursorVisible(true);
  RenderOptions options;
  options.self_blink = true;
  ScreenRenderer renderer(options);
  VtScreen small(25, 80);
  VtScreen taller(30, 80);
  VtScreen* vt = &small;
  std::string out;
  renderer.Render(model, out);
  vt->Feed(out);
  const auto expect_phase = [&](bool hidden, const char* when) {
    for (int r = 1; r <= 25; ++r) {
      for (int c = 1; c <= 80; ++c) {
        const Cell want = model.at(r, c);
        const bool blinks = (want.attr & 0x80) != 0 && want.code != ' ';
        const char32_t shown = vt->Cell(r, c).ch == 0 ? U' ' : vt->Cell(r, c).ch;
        ASSERT_EQ(shown, blinks && hidden ? U' ' : Cp437ToUnicode(want.code))
            << when << ": cell " << r << "," << c;
      }
    }
  };
  const auto tick_twice = [&](const char* when) {
    for (const bool hidden : {true, false}) {
      out.clear();
      renderer.BlinkTick(out);
      vt->Feed(out);
      expect_phase(hidden, when);
    }
  };
  tick_twice("first paint");
  model.ScrollUp(1, 25, Cell{' ', 0x07});
  model.ScrollUp(1, 25, Cell{' ', 0x07});
  model.Put(18, 6, Cell{'T', 0x0E});
  out.clear();
  renderer.Render(model, out);
  vt->Feed(out);
  tick_twice("after the scroll and the steady write");
  renderer.SetTerminalSize(30, 80);
  vt = &taller;
  out.clear();
  renderer.Render(model, out);
  vt->Feed(out);
  tick_twice("after the resize");
}

// Several row operations between two renders, of different regions, and
// more of them than the screen keeps: the terminal shows the model, scrolls
// it can repeat are repeated, and beside every blanked row the larger
// terminal is cleared.
TEST(Renderer, FollowsEveryRowOperationBetweenRenders) {
  struct Case {
    const char* what;
    int scrolls;
    int regions;  // 2: alternating between rows 1..24 and 1..25
    bool repeated;
  };
  const Case cases[] = {
      {"three of one region", 3, 1, true},
      {"two regions", 2, 2, true},
      {"more than the screen keeps", 3 * machine::ScreenOps::kMax, 2, false},
  };
  for (const Case& tc : cases) {
    TextScreen model = NumberedRows();
    ScreenRenderer renderer;
    renderer.SetTerminalSize(30, 100);
    VtScreen vt(30, 100);
    std::string out;
    renderer.Render(model, out);
    vt.Feed(out);
    for (int r = 1; r <= 25; ++r) vt.Feed("\x1b[" + std::to_string(r) + ";90Hshell");
    for (int i = 0; i < tc.scrolls; ++i) {
      const int last = i % tc.regions == 0 ? 24 : 25;
      model.ScrollUp(1, last, Cell{' ', 0x07});
      model.Put(last, 1, Cell{static_cast<std::uint8_t>('a' + i % 26), 0x0A});
    }
    out.clear();
    renderer.Render(model, out);
    vt.Feed(out);
    ExpectShows(model, vt);
    EXPECT_EQ(out.find("\x1b[1;24r") != std::string::npos, tc.repeated) << tc.what;
    EXPECT_EQ(out.find("\x1b[1;25r") != std::string::npos, tc.repeated && tc.regions == 2)
        << tc.what;
    // Rows that came in blank: nothing of the shell beside them; beside the
    // others the shell's text, scrolled with them.
    const std::vector<int> blanked =
        tc.regions == 1 ? std::vector<int>{22, 23, 24} : std::vector<int>{23, 25};
    for (int r = 1; r <= 25; ++r) {
      const bool was_blanked = std::find(blanked.begin(), blanked.end(), r) != blanked.end();
      if (was_blanked) {
        EXPECT_EQ(vt.Cell(r, 90).ch, 0u) << tc.what << ", row " << r;
      } else if (tc.repeated) {
        EXPECT_EQ(vt.Cell(r, 90).ch, U's') << tc.what << ", row " << r;
      }
    }
    if (tc.repeated) {
      EXPECT_LT(out.size(), 200u) << tc.what << ": scrolls and short rows";
    }
  }
}

// The colour each printed glyph takes on a terminal where 90-97 are bold +
// 30-37 and 30-37 leave intensity as it is (the Linux console).
std::vector<int> ConsoleColours(const std::string& out) {
  constexpr int kPcOf[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  std::vector<int> colours;
  int colour = 7;
  bool bright = false;
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (out[i] != '\x1b') {
      if (static_cast<unsigned char>(out[i]) >= 0x20) colours.push_back(colour + (bright ? 8 : 0));
      continue;
    }
    std::size_t end = i + 2;
    while (end < out.size() && !(out[end] >= 0x40 && out[end] <= 0x7E)) ++end;
    if (out[i + 1] == '[' && end < out.size() && out[end] == 'm') {
      const std::string params = out.substr(i + 2, end - i - 2);
      std::size_t at = 0;
      do {
        const int p = std::atoi(params.c_str() + at);
        if (p == 0) colour = 7, bright = false;
        if (p == 1) bright = true;
        if (p == 22) bright = false;
        if (p >= 30 && p <= 37) colour = kPcOf[p - 30];
        if (p >= 90 && p <= 97) colour = kPcOf[p - 90], bright = true;
        at = params.find(';', at);
        if (at != std::string::npos) ++at;
      } while (at != std::string::npos);
    }
    i = end;
  }
  return colours;
}

TEST(Renderer, NormalColourAfterABrightOneIsNormalEverywhere) {
  TextScreen model;
  std::vector<int> want;
  for (int i = 0; i < 2 * 16 * 16; ++i) {  // every foreground after every other
    const int fg = i % 2 == 0 ? i / 32 : i / 2 % 16;
    model.Put(1 + i / 80, 1 + i % 80, Cell{'x', static_cast<std::uint8_t>(fg)});
    want.push_back(fg);
  }
  ScreenRenderer renderer;
  std::string out;
  renderer.Render(model, out);
  EXPECT_EQ(ConsoleColours(out), want);
}

}  // namespace

// Every SGR parameter of `out`, in order.
std::vector<int> SgrParams(const std::string& out) {
  std::vector<int> params;
  for (std::size_t at = out.find("\x1b["); at != std::string::npos;
       at = out.find("\x1b[", at + 1)) {
    std::size_t end = at + 2;
    while (end < out.size() &&
           (std::isdigit(static_cast<unsigned char>(out[end])) || out[end] == ';')) {
      ++end;
    }
    if (end == out.size() || out[end] != 'm') continue;
    const std::string p = out.substr(at + 2, end - at - 2);
    for (std::size_t from = 0;;) {
      params.push_back(std::atoi(p.c_str() + from));
      from = p.find(';', from);
      if (from == std::string::npos) break;
      ++from;
    }
  }
  return params;
}

// A terminal with 8 colours (dvtm) shows only 30-37 and 40-47: a bright
// foreground is bold and its base colour, and nothing else is sent, even
// where direct colour was asked for.
TEST(Renderer, EightColoursShowBrightAsBoldAndSendNothingElse) {
  for (const bool truecolor : {false, true}) {
    TextScreen model;
    std::vector<int> want;
    for (int i = 0; i < 2 * 16 * 16; ++i) {  // every foreground after every other
      const int fg = i % 2 == 0 ? i / 32 : i / 2 % 16;
      const auto attr = static_cast<std::uint8_t>(fg | ((i / 7 % 8) << 4));
      model.Put(1 + i / 80, 1 + i % 80, Cell{'x', attr});
      want.push_back(fg);
    }
    RenderOptions options;
    options.truecolor = truecolor;
    options.eight_colours = true;
    options.self_blink = true;
    ScreenRenderer renderer(options);
    std::string out;
    renderer.Render(model, out);
    EXPECT_EQ(ConsoleColours(out), want) << truecolor;
    for (const int p : SgrParams(out)) {
      const bool shown =
          p == 0 || p == 1 || p == 22 || (p >= 30 && p <= 37) || (p >= 40 && p <= 47);
      ASSERT_TRUE(shown) << "SGR " << p << ", truecolor " << truecolor;
    }
    VtScreen vt(25, 80);
    vt.Feed(out);
    for (int i = 0; i < 2 * 16 * 16; ++i) {
      const auto cell = vt.Cell(1 + i / 80, 1 + i % 80);
      ASSERT_EQ(cell.fg, want[i] & 7) << i;
      ASSERT_EQ(cell.bold, want[i] >= 8) << i;
      ASSERT_EQ(cell.bg, i / 7 % 8) << i;
    }
  }
}
