#pragma once
// An integer tween: a position walks from 0 to a step count, one step a call, and maps to a value
// between a start and an end value along a curve.

namespace VuskGameSDK4th::Base::Math {

class ICounter {
 public:
  /// Sets up the curve; the position becomes 0 and the value the start value. A negative step count
  /// runs the curve's shape backwards (an ease-in becomes an ease-out); 0 steps count as 1.
  virtual void Init(int start, int end, int steps) = 0;
  virtual int GetValue() const = 0;
  /// One step towards the end; nothing at the end.
  virtual void Next() = 0;
  /// One step towards the start; nothing at the start.
  virtual void Prev() = 0;
  /// The position becomes |n|, clamped to 0 .. step count.
  virtual void SetPos(int n) = 0;
  virtual int GetPos() const = 0;
  virtual bool IsStart() const = 0;
  virtual bool IsEnd() const = 0;
  virtual int GetStart() const = 0;
  virtual int GetEnd() const = 0;
  /// Always positive once initialised.
  virtual int GetSteps() const = 0;
  virtual ~ICounter() = default;
};

}  // namespace VuskGameSDK4th::Base::Math
