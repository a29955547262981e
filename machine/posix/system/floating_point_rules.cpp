#include "machine/posix/system/floating_point_rules.h"

#include <fenv.h>
#include <fpu_control.h>

namespace machine::posix::floating_point_rules {

void Set() {
  fesetround(FE_TONEAREST);
  fpu_control_t cw = 0;
  _FPU_GETCW(cw);
  cw = static_cast<fpu_control_t>((cw & ~_FPU_EXTENDED) | _FPU_EXTENDED);  // 64-bit precision
  _FPU_SETCW(cw);
  feclearexcept(FE_ALL_EXCEPT);
}

void SetDefault() {
  feclearexcept(FE_ALL_EXCEPT);
  fesetround(FE_TONEAREST);
}

Kind Take() {
  const int raised = fetestexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW);
  if (raised == 0) return Kind::kNone;
  feclearexcept(FE_ALL_EXCEPT);
  if (raised & FE_INVALID) return Kind::kInvalidOperation;
  if (raised & FE_DIVBYZERO) return Kind::kDivisionByZero;
  return Kind::kOverflow;
}

}  // namespace machine::posix::floating_point_rules
