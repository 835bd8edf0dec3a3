#include "base/template/function_callback.h"

#include "base/auxiliary/debug_print.h"

namespace VuskGameSDK4th::Base::Template {

void function_callback::inner_bind(void*) {
  Auxiliary::DebugPrint("function_callback::inner_bind() グローバルな関数に対してbindは行えない");
}

void function_callback_v::Call() {
  if (m_Function) m_Function();
}

}  // namespace VuskGameSDK4th::Base::Template
