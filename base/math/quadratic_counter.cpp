#include "base/math/quadratic_counter.h"

#include <cstdint>

namespace VuskGameSDK4th::Base::Math {

void CQuadraticCounter::Init(int start, int end, int steps) {
  const double d = steps == 0 ? 1.0 : static_cast<double>(steps);
  m_Mirrored = steps < 0;
  // The mirrored curve is the same parabola anchored at the end value and run from the far side.
  const double span = m_Mirrored ? static_cast<double>(start) - end : static_cast<double>(end) - start;
  m_BaseValue = m_Mirrored ? end : start;
  m_Coefficient = span / (d * d);
  CCounterBase::Init(start, end, StepMagnitude(steps));
}

int CQuadraticCounter::Compute(int position) const {
  const int64_t q = m_Mirrored ? static_cast<int64_t>(GetSteps()) - position : position;
  return TruncateToInt(static_cast<double>(q * q) * m_Coefficient + m_BaseValue);
}

}  // namespace VuskGameSDK4th::Base::Math
