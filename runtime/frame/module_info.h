// How the launcher describes itself to the run-time services: its name, its
// numbered steps and whether it wants break checks.
#pragma once
#include <cstdint>
#include <span>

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
  std::span<const std::uint16_t> line_table;
  bool break_checks;
};

}  // namespace tarnwick
