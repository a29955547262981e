// The faults noted in the calling thread's exception flags: the same on
// every processor (the rules' bodies are in floating_point/).
#include <cfenv>

#include "machine/native/floating_point_rules.h"

namespace machine::floating_point_rules {

Kind Take() {
  const int raised = std::fetestexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW);
  if (raised == 0) return Kind::kNone;
  std::feclearexcept(FE_ALL_EXCEPT);
  if (raised & FE_INVALID) return Kind::kInvalidOperation;
  if (raised & FE_DIVBYZERO) return Kind::kDivisionByZero;
  return Kind::kOverflow;
}

}  // namespace machine::floating_point_rules
