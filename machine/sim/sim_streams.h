// Standard input and output held in memory, for tests.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "machine/standard_streams.h"

namespace machine::sim {

// Serves input from a string through a moving position, and keeps output twice, joined and call by
// call, so a test can check the text or how it was split.
class SimStreams final : public StandardStreams {
 public:
  bool InputIsConsole() override { return input_is_console; }
  bool OutputIsConsole() override { return output_is_console; }
  void WriteOut(std::string_view bytes) override {
    out.append(bytes);
    writes.emplace_back(bytes);
  }
  int ReadIn() override {
    if (in_pos >= in.size()) return -1;
    // The cast keeps byte 0xFF at 255, distinct from the -1 that marks the end.
    return static_cast<unsigned char>(in[in_pos++]);
  }

  // Memory never waits: a byte or the end is always there.
  bool InputReady(int) override { return true; }

  bool input_is_console = true;
  bool output_is_console = true;
  std::string in;
  std::size_t in_pos = 0;
  std::string out;
  std::vector<std::string> writes;  // each WriteOut call's bytes
};

}  // namespace machine::sim
