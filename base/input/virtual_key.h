#pragma once
// Virtual keys: several device keys bound to one logical key (advance, cancel, page up ...).

#include <vector>

#include "base/input/key_base.h"

namespace VuskGameSDK4th::Base::Input {

struct KEY_BINDING {
  IKeyBase* device;
  int code;
};

class CVirtualKey {
 public:
  /// Virtual keys are numbered 0 to 254.
  static constexpr int kCount = 255;

  CVirtualKey() = default;
  virtual ~CVirtualKey() = default;

  /// Appends the binding unless that device and code are already bound to the number. Numbers outside
  /// 0..254 and a null device are ignored.
  void Bind(int number, IKeyBase* device, int code);
  /// True when any binding's device reports it, tried in binding order; numbers outside 0..254 read false.
  bool IsDown(int number);
  bool IsPressed(int number);
  bool IsReleased(int number);
  /// The bindings of a number (empty outside 0..254).
  const std::vector<KEY_BINDING>& GetBindings(int number) const;

 private:
  std::vector<KEY_BINDING> m_Lists[kCount];
};

}  // namespace VuskGameSDK4th::Base::Input
