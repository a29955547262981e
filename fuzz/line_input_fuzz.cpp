// Arbitrary terminal bytes through the key decoder, the line editor and
// ReadLine on the simulated machine: no crash, no hang, no line past 255
// characters, the cursor always on the screen.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "launcher/main_sequence.h"
#include "machine/posix/terminal/key_decoder.h"
#include "machine/sim/sim_machine.h"
#include "runtime/console/line_editor.h"
#include "runtime/console/line_input.h"
#include "runtime/console/text_console.h"
#include "runtime/frame/program_frame.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

void CheckCursor() {
  Check(tarnwick::CursorRow() >= 1 && tarnwick::CursorRow() <= tarnwick::ScreenRows());
  Check(tarnwick::CursorCol() >= 1 && tarnwick::CursorCol() <= tarnwick::ScreenCols() + 1);
}

// The bytes in pieces whose lengths come from the input itself.
std::vector<machine::KeyStroke> Decode(std::string_view bytes, std::uint8_t seed) {
  machine::posix::KeyDecoder decoder;
  std::vector<machine::posix::TypedKey> keys;
  std::size_t at = 0;
  while (at < bytes.size()) {
    const std::size_t n = 1 + (seed + at) % 7;
    decoder.Feed(bytes.substr(at, n), machine::posix::KeyDecoder::Clock::time_point{}, keys);
    at += n;
  }
  decoder.Flush(keys);
  Check(!decoder.pending());
  std::vector<machine::KeyStroke> out;
  for (const auto& k : keys) out.push_back(k.stroke);
  return out;
}

std::vector<machine::KeyStroke> g_strokes;
std::string g_bytes;
std::uint8_t g_mode = 0;

void Launcher() {
  const int prompt_row = 1 + g_mode % 24;
  tarnwick::SetTextColour(30);
  tarnwick::SetCursorPosition(prompt_row, 1 + (g_mode >> 3) % 80);
  if (g_mode & 0x40) {
    // The editor alone, keys acted on one by one.
    tarnwick::LineEditor editor(true);
    for (const machine::KeyStroke& s : g_strokes) {
      if (!s.buffered) continue;
      const auto r = editor.Press(s.key);
      if ((s.key & 1) != 0) editor.CommitTypeAhead();
      Check(editor.line().size() <= tarnwick::LineEditor::kMaxLength);
      Check(editor.cursor() <= editor.line().size());
      CheckCursor();
      if (r != tarnwick::LineEditor::Result::kEditing) return;
    }
    return;
  }
  for (;;) {
    std::string answer;
    tarnwick::ReadLine(std::string(34, ' '), answer);
    Check(answer.size() <= tarnwick::LineEditor::kMaxLength);
    CheckCursor();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  g_mode = data[0];
  g_bytes.assign(reinterpret_cast<const char*>(data + 1), size - 1);
  g_strokes = Decode(g_bytes, g_mode);

  machine::sim::SimMachine sim;
  if (g_mode & 0x80) {
    // Standard input redirected: the bytes themselves, one key each.
    sim.streams.input_is_console = false;
    sim.streams.output_is_console = (g_mode & 0x20) == 0;
    sim.streams.in = g_bytes;
  } else {
    std::size_t i = 0;
    for (const machine::KeyStroke& s : g_strokes) {
      sim.keyboard.Stroke(s);
      if (((g_mode + i++) & 3) == 0) sim.keyboard.Idle();
    }
  }
  tarnwick::StartProgram(tarnwick::kLauncherModule, Launcher);
  return 0;
}
