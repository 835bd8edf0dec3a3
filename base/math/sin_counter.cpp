#include "base/math/sin_counter.h"

#include <cmath>

namespace VuskGameSDK4th::Base::Math {

namespace {
constexpr double kDegreesToRadians = 0.017453292519943295;
}

void CSinCounter::Init(int start, int end, int steps) {
  m_Mirrored = steps < 0;
  CCounterBase::Init(start, end, StepMagnitude(steps));
}

int CSinCounter::Compute(int position) const {
  const double s = GetSteps();
  const double a = GetStart(), b = GetEnd();
  if (!m_Mirrored) return TruncateToInt(std::sin(position * 90.0 / s * kDegreesToRadians) * (b - a) + a);
  return TruncateToInt(std::sin((s - position) * 90.0 / s * kDegreesToRadians) * (a - b) + b);
}

}  // namespace VuskGameSDK4th::Base::Math
