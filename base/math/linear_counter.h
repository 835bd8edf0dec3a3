#pragma once

#include "base/math/counter_base.h"

namespace VuskGameSDK4th::Base::Math {

/// Even steps: start + (end - start) x position / steps, truncated toward zero.
class CLinearCounter : public CCounterBase {
 public:
  void Init(int start, int end, int steps) override;

 protected:
  int Compute(int position) const override;
};

}  // namespace VuskGameSDK4th::Base::Math
