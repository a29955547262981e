// x86-64 and i386: the x87's precision control (control word bits 8-9)
// besides the rounding mode that fenv sets for the x87 and SSE alike.
#include <cfenv>
#include <cstdint>

#include "machine/native/floating_point_rules.h"

namespace machine::floating_point_rules {
namespace {

constexpr std::uint16_t kPrecisionMask = 0x0300;
constexpr std::uint16_t kPrecision64 = 0x0300;
#if defined(_WIN32)
// Windows starts a thread at 53 bits; Linux at 64.
constexpr std::uint16_t kSystemPrecision = 0x0200;
#else
constexpr std::uint16_t kSystemPrecision = kPrecision64;
#endif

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
  SetX87Precision(kSystemPrecision);
}

}  // namespace machine::floating_point_rules
