#pragma once
// A member function without arguments bound to an object.

#include "base/template/function_callback.h"

namespace VuskGameSDK4th::Base::Template {

template <class T>
class function_callback_vm0 : public function_callback_v {
 public:
  using Method = void (T::*)();

  function_callback_vm0(T* object, Method method) : m_Object(object), m_Method(method) {}

  void Call() override {
    if (m_Object && m_Method) (m_Object->*m_Method)();
  }
  /// `object` must be a T.
  void inner_bind(void* object) override { m_Object = static_cast<T*>(object); }

 private:
  T* m_Object;
  Method m_Method;
};

}  // namespace VuskGameSDK4th::Base::Template
