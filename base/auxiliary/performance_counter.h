#pragma once
// The system performance counters the debug overlay would show. None are read: every counter added gets
// the handle -1 and every reading is 0, so the overlay's figures stay 0.

#include <cstdint>

namespace VuskGameSDK4th::Base::Auxiliary {

class CPerformanceCounter {
 public:
  using Handle = int32_t;
  static constexpr Handle kNoCounter = -1;

  virtual ~CPerformanceCounter() = default;

  /// Registers the counter `counter` of `object` (for instance "Process", "Handle Count") and `instance`.
  Handle AddCounter(const char* object, const char* instance, const char* counter);
  void Update() {}
  uint32_t GetValue(Handle handle) const;
  uint64_t GetValue64(Handle handle) const;
};

}  // namespace VuskGameSDK4th::Base::Auxiliary
