#include "base/math/log_counter.h"

#include <cmath>

namespace VuskGameSDK4th::Base::Math {

void CLogCounter::Init(int start, int end, int steps) {
  const int n = StepMagnitude(steps);
  m_Mirrored = steps < 0;
  const double span = m_Mirrored ? static_cast<double>(start) - end : static_cast<double>(end) - start;
  m_BaseValue = m_Mirrored ? end : start;
  m_Coefficient = span / std::log(static_cast<double>(n) + 1.0);
  CCounterBase::Init(start, end, n);
}

int CLogCounter::Compute(int position) const {
  const double q = m_Mirrored ? static_cast<double>(GetSteps()) - position : static_cast<double>(position);
  return TruncateToInt(std::log(q + 1.0) * m_Coefficient + m_BaseValue);
}

}  // namespace VuskGameSDK4th::Base::Math
