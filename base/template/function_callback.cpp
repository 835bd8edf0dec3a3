#include "base/template/function_callback.h"

#include "base/template/misuse_report.h"

namespace VuskGameSDK4th::Base::Template {

void function_callback::inner_bind(void*) {
  ReportMisuse("function_callback::inner_bind() グローバルな関数に対してbindは行えない");
}

void function_callback_v::Call() {
  if (m_Function) m_Function();
}

}  // namespace VuskGameSDK4th::Base::Template
