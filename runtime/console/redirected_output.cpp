/*
 * Collects console bytes in one string while at least one batch is open and sends them when the
 * count of batches falls to zero. With no batch open a character goes out at once. The column kept
 * beside the string counts characters since the last line end.
 */
#include "runtime/console/redirected_output.h"

#include <string>

#include "machine/machine.h"
#include "machine/standard_streams.h"

namespace tarnwick {
namespace {

struct RedirectedOutput {
  std::string gathered;
  int open_batches = 0;
  int chars_since_line_end = 0;  // the fit check's column
};

RedirectedOutput g_out;

void Send(std::string_view bytes) {
  if (bytes.empty()) return;
  if (machine::StandardStreams* streams = machine::Current().streams) streams->WriteOut(bytes);
}

}  // namespace

OutputBatch::OutputBatch() { ++g_out.open_batches; }

OutputBatch::~OutputBatch() {
  if (--g_out.open_batches == 0) console::FlushRedirected();
}

namespace console {

void ResetRedirectedOutput() {
  // open_batches stays as it is: a batch alive across the reset still takes one off when it ends.
  g_out.gathered.clear();
  g_out.chars_since_line_end = 0;
}

void PutRedirected(std::uint8_t code) {
  if (code == 10 || code == 13) {
    g_out.gathered += "\r\n";
    g_out.chars_since_line_end = 0;
  } else {
    g_out.gathered += static_cast<char>(code);
    ++g_out.chars_since_line_end;
  }
  if (g_out.open_batches == 0) FlushRedirected();
}

int RedirectedColumn() { return g_out.chars_since_line_end + 1; }

void FlushRedirected() {
  Send(g_out.gathered);
  g_out.gathered.clear();
}

void WriteRedirectedNow(std::string_view bytes) {
  if (g_out.gathered.empty()) {
    Send(bytes);
    return;
  }
  g_out.gathered.append(bytes);
  FlushRedirected();
}

}  // namespace console
}  // namespace tarnwick
