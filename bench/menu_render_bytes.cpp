// Prints the bytes the terminal renderer sends to draw the launcher's menu
// on a cleared terminal, and for one character written at the cursor.
#include <cstdio>
#include <string>
#include <vector>

#include "launcher/menu_text.h"
#include "machine/display.h"
#include "machine/host/screen_renderer.h"
#include "machine/sim/sim_machine.h"
#include "runtime/console/text_console.h"
#include "tests/support/sim_program.h"
#include "tests/support/vt_screen.h"

namespace {

// A display that renders like the host's and counts every byte.
class CountingDisplay final : public machine::Display {
 public:
  explicit CountingDisplay(bool truecolor) : renderer_({truecolor, false}) {}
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
  machine::host::ScreenRenderer renderer_;
};

void Measure(bool truecolor) {
  using namespace tarnwick;
  machine::sim::SimMachine sim;
  CountingDisplay display(truecolor);
  sim.machine.display = &display;
  std::size_t clear = 0, menu = 0, one_char = 0;
  testing_support::RunOnSim(sim, [&] {
    ClearScreen();
    clear = display.all.size();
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
    menu = display.all.size() - clear;
    const std::size_t before = display.all.size();
    WriteText("x");
    PresentScreen();
    one_char = display.all.size() - before;
  });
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
  vt.Feed(display.all);
  std::printf(
      "%-10s clear %4zu B   menu %4zu B   clear+menu %4zu B   one char %3zu B   "
      "(text with spaces and CR LF %zu B, visible characters %zu B)   row 2 reads \"%s\"\n",
      truecolor ? "truecolor" : "16-colour", clear, menu, clear + menu, one_char, text, visible,
      vt.RowText(2).substr(28, 21).c_str());
}

}  // namespace

int main() {
  Measure(false);
  Measure(true);
}
