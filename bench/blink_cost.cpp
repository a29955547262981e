// What the renderer's own blink costs a phase where the terminal shows SGR 5
// steady: Google Benchmark's time per BlinkTick, on the menu at the prompt
// (its one blinking "?") and on the closing message (27 blinking glyphs),
// in an 80 x 25 terminal and in a 132 x 60 one.
#include <benchmark/benchmark.h>

#include <string>
#include <string_view>

#include "launcher/menu_text.h"
#include "machine/native/vt/screen_renderer.h"
#include "machine/pc/text_screen.h"

namespace {

using machine::Cell;
using machine::TextScreen;

void PutText(TextScreen& screen, int row, std::string_view text, std::uint8_t attr) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    screen.Put(row, 1 + static_cast<int>(i), Cell{static_cast<std::uint8_t>(text[i]), attr});
  }
}

TextScreen Menu(bool closing) {
  namespace menu = tarnwick::menu;
  TextScreen screen;
  screen.FillRows(1, 25, Cell{' ', 0x07});
  PutText(screen, 2, menu::kTitle, 0x0E);
  PutText(screen, 3, menu::kVersion, 0x07);
  PutText(screen, 4, menu::kCredit, 0x07);
  PutText(screen, 5, menu::kTeam, 0x07);
  PutText(screen, 7, menu::kChoice1, 0x01);
  PutText(screen, 8, menu::kChoice2, 0x0F);
  PutText(screen, 9, menu::kChoice3, 0x07);
  PutText(screen, 11, menu::kChoiceQ, 0x0C);
  PutText(screen, 13, std::string(menu::kPrompt) + "? ", 0x8E);
  if (closing) PutText(screen, 15, menu::kClosingMessage, 0x8E);
  screen.SetCursor(closing ? 16 : 13, closing ? 1 : 37);
  screen.SetCursorVisible(true);
  return screen;
}

void BM_BlinkTick(benchmark::State& state) {
  machine::vt::RenderOptions options;
  options.self_blink = true;
  machine::vt::ScreenRenderer renderer(options);
  renderer.SetTerminalSize(static_cast<int>(state.range(1)), static_cast<int>(state.range(2)));
  TextScreen screen = Menu(state.range(0) != 0);
  std::string out;
  renderer.Render(screen, out);
  std::size_t bytes = 0;
  while (state.KeepRunning()) {
    out.clear();
    renderer.BlinkTick(out);
    bytes += out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["B/phase"] =
      benchmark::Counter(static_cast<double>(bytes), benchmark::Counter::kAvgIterations);
}
// {closing message shown, terminal rows, terminal columns}
BENCHMARK(BM_BlinkTick)
    ->ArgNames({"closing", "rows", "cols"})
    ->Args({0, 25, 80})
    ->Args({1, 25, 80})
    ->Args({0, 60, 132})
    ->Args({1, 60, 132});

}  // namespace

BENCHMARK_MAIN();
