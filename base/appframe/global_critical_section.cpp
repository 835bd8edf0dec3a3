#include "base/appframe/global_critical_section.h"

namespace VuskGameSDK4th::Base::AppFrame {

Thread::CCriticalSection& GetGlobalCriticalSection() {
  static Thread::CCriticalSection section;
  return section;
}

namespace {
// The first call happens during static initialisation, before any second thread exists.
[[maybe_unused]] const bool g_built = (GetGlobalCriticalSection(), true);
}  // namespace

}  // namespace VuskGameSDK4th::Base::AppFrame
