#pragma once

#include "base/math/counter_base.h"

namespace VuskGameSDK4th::Base::Math {

/// A quarter sine wave: starts fast and slows down (a negative step count: starts slowly).
class CSinCounter : public CCounterBase {
 public:
  void Init(int start, int end, int steps) override;

 protected:
  int Compute(int position) const override;

 private:
  bool m_Mirrored = false;
};

}  // namespace VuskGameSDK4th::Base::Math
