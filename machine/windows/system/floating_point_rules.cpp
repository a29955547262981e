/*
 * Sets rounding, x87 precision and exception flags for the calling thread, and reports the faults
 * its arithmetic has raised by reading the flags rather than trapping.
 */
#include "machine/windows/system/floating_point_rules.h"

#include <cfenv>
#include <cstdint>

namespace machine::windows::floating_point_rules {
namespace {

constexpr std::uint16_t kPrecisionMask = 0x0300;
constexpr std::uint16_t kPrecision64 = 0x0300;
constexpr std::uint16_t kPrecision53 = 0x0200;

// Changes just the two precision bits of the control word: 0x027F with kPrecision64 becomes
// 0x037F, leaving the rounding and exception masks as they were.
void SetX87Precision(std::uint16_t precision) {
  std::uint16_t cw = 0;
  asm volatile("fnstcw %0" : "=m"(cw));
  cw = static_cast<std::uint16_t>((cw & ~kPrecisionMask) | precision);
  asm volatile("fldcw %0" : : "m"(cw));
}

}  // namespace

void Set() {
  std::fesetround(FE_TONEAREST);
  SetX87Precision(kPrecision64);
  std::feclearexcept(FE_ALL_EXCEPT);
}

void SetDefault() {
  std::feclearexcept(FE_ALL_EXCEPT);
  std::fesetround(FE_TONEAREST);
  SetX87Precision(kPrecision53);
}

Kind Take() {
  const int raised = std::fetestexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW);
  if (raised == 0) return Kind::kNone;
  std::feclearexcept(FE_ALL_EXCEPT);
  // With several flags up, one fault is reported, invalid operation first; the clear above drops
  // the others.
  if (raised & FE_INVALID) return Kind::kInvalidOperation;
  if (raised & FE_DIVBYZERO) return Kind::kDivisionByZero;
  return Kind::kOverflow;
}

}  // namespace machine::windows::floating_point_rules
