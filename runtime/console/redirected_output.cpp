/*
 * Gathers the bytes bound for a redirected output and sends them in one write when the last open
 * batch ends, or after each code when no batch is open.
 */
#include "runtime/console/redirected_output.h"

#include <string>

#include "machine/machine.h"
#include "machine/standard_streams.h"
#include "runtime/console/console_state.h"

namespace tarnwick {
namespace {

console::RedirectedText& Out() { return console::TheConsole().redirected; }

void Send(std::string_view bytes) {
  if (bytes.empty()) return;
  // With no standard streams the bytes are dropped, and FlushRedirected still clears them.
  if (machine::StandardStreams* streams = machine::Current().streams) streams->WriteOut(bytes);
}

}  // namespace

OutputBatch::OutputBatch() { ++Out().open_batches; }

OutputBatch::~OutputBatch() {
  if (--Out().open_batches == 0) console::FlushRedirected();
}

namespace console {

void ResetRedirectedOutput() {
  Out().gathered.clear();
  Out().chars_since_line_end = 0;
}

// CR and LF each give a whole line end, so CR LF in the text gives two.
void PutRedirected(std::uint8_t code) {
  if (code == 10 || code == 13) {
    Out().gathered += "\r\n";
    Out().chars_since_line_end = 0;
  } else {
    Out().gathered += static_cast<char>(code);
    ++Out().chars_since_line_end;
  }
  if (Out().open_batches == 0) FlushRedirected();
}

int RedirectedColumn() { return Out().chars_since_line_end + 1; }

void FlushRedirected() {
  Send(Out().gathered);
  Out().gathered.clear();
}

void WriteRedirectedNow(std::string_view bytes) {
  if (Out().gathered.empty()) {
    Send(bytes);
    return;
  }
  Out().gathered.append(bytes);
  FlushRedirected();
}

}  // namespace console
}  // namespace tarnwick
