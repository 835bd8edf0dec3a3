#pragma once

#include "base/math/counter_base.h"

namespace VuskGameSDK4th::Base::Math {

/// Starts slowly and speeds up (a negative step count: starts fast and slows down).
class CQuadraticCounter : public CCounterBase {
 public:
  void Init(int start, int end, int steps) override;

 protected:
  int Compute(int position) const override;

 private:
  double m_Coefficient = 0.0;
  int m_BaseValue = 0;
  bool m_Mirrored = false;
};

}  // namespace VuskGameSDK4th::Base::Math
