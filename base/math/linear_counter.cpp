#include "base/math/linear_counter.h"

#include <cstdint>

namespace VuskGameSDK4th::Base::Math {

void CLinearCounter::Init(int start, int end, int steps) { CCounterBase::Init(start, end, StepMagnitude(steps)); }

int CLinearCounter::Compute(int position) const {
  const int steps = GetSteps();
  if (steps <= 0) return GetStart();
  // In 64 bits the product cannot overflow; the quotient lies between 0 and end - start, so the sum is
  // back within the int range.
  const int64_t span = static_cast<int64_t>(GetEnd()) - GetStart();
  return static_cast<int>(GetStart() + span * position / steps);
}

}  // namespace VuskGameSDK4th::Base::Math
