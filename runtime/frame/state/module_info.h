// How the launcher describes itself to the run-time services: its name and
// where its code lies, and the calls of services it makes.
#pragma once
#include <cstdint>

namespace tarnwick {

// One call of a service in the launcher: the line of the block that holds
// it (0 for none) and the call's own location offset.
struct StepSite {
  std::uint16_t line;
  std::uint16_t offset;
};

struct ModuleInfo {
  char name[9];                // exactly 8 characters
  std::uint16_t code_segment;  // the segment half of every location
};

}  // namespace tarnwick
