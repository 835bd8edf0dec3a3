#pragma once
// A shared handle to an owned callback: copies share one callback, which is deleted with the last copy.

#include <atomic>

#include "base/template/function_callback.h"

namespace VuskGameSDK4th::Base::Template {

template <class R>
class function_callback_obj;

template <>
class function_callback_obj<void> {
 public:
  /// An empty handle.
  function_callback_obj() = default;
  /// Takes ownership of `callable` (null gives an empty handle).
  explicit function_callback_obj(function_callback* callable);
  function_callback_obj(const function_callback_obj& other);
  function_callback_obj& operator=(const function_callback_obj& other);
  ~function_callback_obj();

  /// Takes ownership of `callable`. The previous callable is deleted once no other copy shares it; copies
  /// made before keep calling the previous one, so a callback that is running is never deleted under it.
  void Set(function_callback* callable);
  /// Back to empty.
  void Clear();

  bool IsEmpty() const { return !m_Ref || !m_Ref->callable; }
  function_callback* Get() const { return m_Ref ? m_Ref->callable : nullptr; }
  /// Calls the callable; an empty handle does nothing.
  void Call() const;

 private:
  struct ref_object {
    explicit ref_object(function_callback* c) : callable(c) {}
    ~ref_object() { delete callable; }
    function_callback* callable;
    std::atomic<int> count{1};
  };
  void Release();

  ref_object* m_Ref = nullptr;
};

}  // namespace VuskGameSDK4th::Base::Template
