// arm64 and armhf (VFP): the rounding mode in FPCR / FPSCR through fenv.
// The exception flags are sticky bits the arithmetic sets; no trap is
// enabled, as the system starts a thread.
#include <cfenv>

#include "machine/native/floating_point_rules.h"

namespace machine::floating_point_rules {

void Set() {
  std::fesetround(FE_TONEAREST);
  std::feclearexcept(FE_ALL_EXCEPT);
}

void SetDefault() {
  std::feclearexcept(FE_ALL_EXCEPT);
  std::fesetround(FE_TONEAREST);
}

}  // namespace machine::floating_point_rules
