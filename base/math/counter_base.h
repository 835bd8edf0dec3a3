#pragma once
// The position bookkeeping shared by every curve: the ends are always exact, whatever the curve
// computes in between.

#include "base/math/counter.h"

namespace VuskGameSDK4th::Base::Math {

class CCounterBase : public ICounter {
 public:
  CCounterBase() = default;

  void Init(int start, int end, int steps) override;
  int GetValue() const override { return m_Value; }
  void Next() override;
  void Prev() override;
  void SetPos(int n) override;
  int GetPos() const override { return m_Pos; }
  bool IsStart() const override { return m_Pos == 0; }
  bool IsEnd() const override { return m_Pos == m_Steps; }
  int GetStart() const override { return m_Start; }
  int GetEnd() const override { return m_End; }
  int GetSteps() const override { return m_Steps; }

 protected:
  /// The curve's value at an inner position (0 < position < step count); this body is the position.
  virtual int Compute(int position) const;

  /// The magnitude of a step count, 1 for 0; INT_MIN, whose magnitude has no int, gives INT_MAX.
  static int StepMagnitude(int steps);
  /// Truncates toward zero and keeps the result within the int range.
  static int TruncateToInt(double value);

 private:
  void Recompute();

  int m_Start = 0;
  int m_End = 0;
  int m_Pos = 0;
  int m_Steps = 0;
  int m_Value = 0;
};

}  // namespace VuskGameSDK4th::Base::Math
