#pragma once
// Bound callbacks: what threads, the interval timer and the callback lists call.

namespace VuskGameSDK4th::Base::Template {

/// A callable object.
class function_callback {
 public:
  virtual void Call() = 0;
  virtual ~function_callback() = default;
  /// Rebinds a member-function callback to another object; a callback of a plain function has no object,
  /// so here it only logs.
  virtual void inner_bind(void* object);
};

/// The no-argument, no-result kind; this one calls a plain function (none: does nothing).
class function_callback_v : public function_callback {
 public:
  explicit function_callback_v(void (*function)() = nullptr) : m_Function(function) {}
  void Call() override;

 private:
  void (*m_Function)();
};

}  // namespace VuskGameSDK4th::Base::Template
