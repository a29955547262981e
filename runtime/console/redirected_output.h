// Console text bound for a redirected standard output. The bytes of one
// service call are gathered and leave in one write when the call ends, so a
// printed line, a prompt or a report is one write and none waits past the
// call that made it.
#pragma once
#include <cstdint>
#include <string_view>

namespace tarnwick {

// Gathers redirected output for as long as it lives; nested batches join
// the outermost, which writes when it ends.
class OutputBatch {
 public:
  OutputBatch();
  ~OutputBatch();
  OutputBatch(const OutputBatch&) = delete;
  OutputBatch& operator=(const OutputBatch&) = delete;
};

namespace console {

// Starts a run: nothing gathered, column 1.
void ResetRedirectedOutput();
// One character code as a redirected console writes it: CR and LF become a
// line end, every other code its own byte.
void PutRedirected(std::uint8_t code);
// Column the next redirected character lands in, 1 at a line's start.
int RedirectedColumn();
// Writes what is gathered now, ahead of bytes that bypass the console.
void FlushRedirected();
// Writes bytes after what is gathered, in the same write.
void WriteRedirectedNow(std::string_view bytes);

}  // namespace console
}  // namespace tarnwick
