#include "base/math/counter_base.h"

#include <climits>
#include <cmath>

namespace VuskGameSDK4th::Base::Math {

int CCounterBase::StepMagnitude(int steps) {
  if (steps == 0) return 1;
  if (steps == INT_MIN) return INT_MAX;
  return steps < 0 ? -steps : steps;
}

int CCounterBase::TruncateToInt(double value) {
  if (!(value > static_cast<double>(INT_MIN))) return INT_MIN;  // also NaN, which no curve gives
  if (value >= static_cast<double>(INT_MAX)) return INT_MAX;
  return static_cast<int>(std::trunc(value));
}

void CCounterBase::Init(int start, int end, int steps) {
  m_Start = start;
  m_End = end;
  m_Steps = StepMagnitude(steps);
  SetPos(0);
}

void CCounterBase::Next() {
  if (IsEnd()) return;
  ++m_Pos;
  Recompute();
}

void CCounterBase::Prev() {
  if (IsStart()) return;
  --m_Pos;
  Recompute();
}

void CCounterBase::SetPos(int n) {
  m_Pos = n == INT_MIN ? INT_MAX : (n < 0 ? -n : n);
  Recompute();
}

int CCounterBase::Compute(int position) const { return position; }

void CCounterBase::Recompute() {
  if (m_Pos < 0) m_Pos = 0;
  if (m_Pos > m_Steps) m_Pos = m_Steps;
  if (m_Pos == 0)
    m_Value = m_Start;
  else if (m_Pos == m_Steps)
    m_Value = m_End;
  else
    m_Value = Compute(m_Pos);
}

}  // namespace VuskGameSDK4th::Base::Math
