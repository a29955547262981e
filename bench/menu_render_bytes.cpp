// Prints the bytes the terminal renderer sends to draw the launcher's menu
// on a cleared terminal, for one character written at the cursor, for one
// scroll of the menu (told to the renderer as a scroll, and the same change
// seen only as changed cells), for one blink of the closing message where
// the renderer blinks it itself, and the menu on a terminal that names
// itself in no answer, with the blind defaults and with its terminfo entry.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "launcher/menu_text.h"
#include "machine/display.h"
#include "machine/native/vt/screen_renderer.h"
#include "machine/posix/terminal/terminal_capabilities.h"
#include "machine/posix/terminal/terminal_probe.h"
#include "machine/sim/sim_machine.h"
#include "runtime/console/text_console.h"
#include "tests/support/sim_program.h"
#include "tests/support/vt_screen.h"

namespace {

// A display that renders like the host's and counts every byte.
class CountingDisplay final : public machine::Display {
 public:
  explicit CountingDisplay(machine::vt::RenderOptions options) : renderer_(options) {}
  machine::DisplayState Adopt() override { return {80, 25, 1, 1}; }
  void Present() override {
    std::string out;
    renderer_.Render(screen(), out);
    presents.push_back(out.size());
    all += out;
  }
  void Bell() override {}
  void Release() override {}
  std::vector<std::size_t> presents;
  std::string all;

 private:
  machine::vt::ScreenRenderer renderer_;
};

// One scroll of rows 1..24 of `shown`, with a line of text coming in.
void MeasureScroll(const machine::TextScreen& shown, bool truecolor) {
  using machine::Cell;
  const Cell blank{' ', 0x07};
  machine::TextScreen scrolled = shown;
  scrolled.ScrollUp(1, 24, blank);
  machine::TextScreen moved = shown;  // the same cells, no scroll told
  for (int r = 1; r <= 24; ++r) {
    for (int c = 1; c <= 80; ++c) moved.Put(r, c, r < 24 ? shown.at(r + 1, c) : blank);
  }
  const std::string_view line = "Redo from start";
  for (std::size_t i = 0; i < line.size(); ++i) {
    const Cell cell{static_cast<std::uint8_t>(line[i]), 0x0E};
    scrolled.Put(24, 1 + static_cast<int>(i), cell);
    moved.Put(24, 1 + static_cast<int>(i), cell);
  }
  std::size_t bytes[2][2] = {};  // [bce][told]
  for (const bool bce : {true, false}) {
    for (const bool told : {false, true}) {
      machine::vt::RenderOptions options{truecolor, false};
      options.background_colour_erase = bce;
      machine::vt::ScreenRenderer renderer(options);
      std::string out;
      machine::TextScreen first = shown;
      renderer.Render(first, out);
      out.clear();
      machine::TextScreen next = told ? scrolled : moved;
      renderer.Render(next, out);
      bytes[bce][told] = out.size();
    }
  }
  std::printf(
      "%-10s one scroll of the menu: %4zu B as changed cells, %3zu B as a scroll"
      "   (without background-colour erase: %4zu B, %3zu B)\n",
      "", bytes[1][0], bytes[1][1], bytes[0][0], bytes[0][1]);
}

// The closing message blinking where the terminal shows SGR 5 steady.
void MeasureBlink() {
  using machine::Cell;
  machine::TextScreen screen;
  screen.FillRows(1, 25, Cell{' ', 0x07});
  const std::string_view text = "Gentlemen, start your engines!";
  for (std::size_t i = 0; i < text.size(); ++i) {
    screen.Put(15, 25 + static_cast<int>(i), Cell{static_cast<std::uint8_t>(text[i]), 0x8E});
  }
  machine::vt::RenderOptions options;
  options.self_blink = true;
  machine::vt::ScreenRenderer renderer(options);
  std::string out;
  renderer.Render(screen, out);
  std::size_t tick[2] = {};
  for (std::size_t& t : tick) {
    out.clear();
    renderer.BlinkTick(out);
    t = out.size();
  }
  std::printf(
      "blink of %zu blinking glyphs: %zu B hidden, %zu B shown again; a phase of %d ms,"
      " %.1f wake-ups a second while blinking text is shown\n",
      text.size() - 3, tick[0], tick[1], machine::vt::ScreenRenderer::kBlinkPhaseMs,
      1000.0 / machine::vt::ScreenRenderer::kBlinkPhaseMs);
}

struct MenuBytes {
  std::size_t clear = 0, menu = 0, one_char = 0;
  std::string all;
  machine::TextScreen screen;
};

MenuBytes DrawMenu(machine::vt::RenderOptions options) {
  using namespace tarnwick;
  machine::sim::SimMachine sim;
  CountingDisplay display(options);
  sim.machine.display = &display;
  MenuBytes b;
  testing_support::RunOnSim(sim, [&] {
    ClearScreen();
    b.clear = display.all.size();
    const std::string_view rows[] = {menu::kEmptyLine, menu::kTitle,   menu::kVersion,
                                     menu::kCredit,    menu::kTeam,    menu::kEmptyLine,
                                     menu::kChoice1,   menu::kChoice2, menu::kChoice3,
                                     menu::kEmptyLine, menu::kChoiceQ, menu::kEmptyLine};
    const int colours[] = {-1, 14, -1, -1, -1, -1, 1, 15, 7, -1, 12, -1};
    for (int i = 0; i < 12; ++i) {
      if (i == 1 || i == 6 || i == 7 || i == 8 || i == 10) SetTextColour(colours[i]);
      PrintLine(rows[i]);
    }
    SetTextColour(30);
    WriteText(menu::kPrompt);
    WriteText("? ");
    PresentScreen();
    b.menu = display.all.size() - b.clear;
    const std::size_t before = display.all.size();
    WriteText("x");
    PresentScreen();
    b.one_char = display.all.size() - before;
  });
  b.all = display.all;
  b.screen = display.screen();
  return b;
}

machine::vt::RenderOptions OptionsOf(const machine::posix::TerminalCapabilities& caps) {
  machine::vt::RenderOptions options;
  options.truecolor = caps.direct_colour;
  options.background_colour_erase = caps.background_colour_erase;
  options.blink = caps.blink;
  options.self_blink = caps.self_blink;
  options.cursor_styles = caps.cursor_styles;
  options.eight_colours = caps.eight_colours;
  return options;
}

// A terminal of 8 colours, TERM=dvtm: bright colours as bold.
void MeasureEightColours() {
  machine::posix::TerminalFeatures f;
  machine::posix::ResolveFeatures(f, machine::posix::TerminalEnvironment{"dvtm"});
  const MenuBytes b = DrawMenu(OptionsOf(f.caps));
  std::printf("8 colours, TERM=dvtm (eight colours %s): clear+menu %4zu B\n",
              f.caps.eight_colours ? "yes" : "no", b.clear + b.menu);
}

// A terminal that answers the probe without naming itself, TERM=xterm-256color.
void MeasureUnidentified() {
  machine::posix::TerminalFeatures f;
  machine::posix::ResolveFeatures(f, machine::posix::TerminalEnvironment{"xterm-256color"});
  const MenuBytes blind =
      DrawMenu(OptionsOf(machine::posix::CapabilitiesOf(machine::posix::TerminalKind::kUnknown)));
  const MenuBytes entry = DrawMenu(OptionsOf(f.caps));
  std::printf(
      "unidentified terminal, TERM=xterm-256color: clear+menu %4zu B with the blind defaults,"
      " %4zu B with its terminfo entry (background-colour erase %s)\n",
      blind.clear + blind.menu, entry.clear + entry.menu,
      f.caps.background_colour_erase ? "yes" : "no");
}

void Measure(bool truecolor) {
  using namespace tarnwick;
  machine::vt::RenderOptions options;
  options.truecolor = truecolor;
  const MenuBytes b = DrawMenu(options);
  const std::size_t clear = b.clear, menu = b.menu, one_char = b.one_char;
  // The text alone: every character of the rows, with their leading spaces
  // and a CR LF for each of the 13 rows.
  std::size_t text = 0, visible = 0;
  for (std::string_view s :
       {menu::kTitle, menu::kVersion, menu::kCredit, menu::kTeam, menu::kChoice1, menu::kChoice2,
        menu::kChoice3, menu::kChoiceQ, menu::kPrompt}) {
    text += s.size();
    for (char c : s) visible += c != ' ';
  }
  text += 2 + 13 * 2;  // "? " and the line ends
  visible += 1;
  testing_support::VtScreen vt(25, 80);
  vt.Feed(b.all);
  const machine::TextScreen& menu_screen = b.screen;
  std::printf(
      "%-10s clear %4zu B   menu %4zu B   clear+menu %4zu B   one char %3zu B   "
      "(text with spaces and CR LF %zu B, visible characters %zu B)   row 2 reads \"%s\"\n",
      truecolor ? "truecolor" : "16-colour", clear, menu, clear + menu, one_char, text, visible,
      vt.RowText(2).substr(28, 21).c_str());
  MeasureScroll(menu_screen, truecolor);
}

}  // namespace

int main() {
  Measure(false);
  Measure(true);
  MeasureBlink();
  MeasureUnidentified();
  MeasureEightColours();
}
