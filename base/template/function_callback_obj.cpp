#include "base/template/function_callback_obj.h"

namespace VuskGameSDK4th::Base::Template {

function_callback_obj<void>::function_callback_obj(function_callback* callable) { Set(callable); }

function_callback_obj<void>::function_callback_obj(const function_callback_obj& other) : m_Ref(other.m_Ref) {
  if (m_Ref) ++m_Ref->count;
}

function_callback_obj<void>& function_callback_obj<void>::operator=(const function_callback_obj& other) {
  ref_object* incoming = other.m_Ref;  // taken first: `other` may be this handle
  if (incoming) ++incoming->count;
  Release();
  m_Ref = incoming;
  return *this;
}

function_callback_obj<void>::~function_callback_obj() { Release(); }

void function_callback_obj<void>::Set(function_callback* callable) {
  Release();
  if (callable) m_Ref = new ref_object(callable);
}

void function_callback_obj<void>::Clear() { Release(); }

void function_callback_obj<void>::Call() const {
  if (function_callback* callable = Get()) callable->Call();
}

void function_callback_obj<void>::Release() {
  if (m_Ref && --m_Ref->count == 0) delete m_Ref;
  m_Ref = nullptr;
}

}  // namespace VuskGameSDK4th::Base::Template
