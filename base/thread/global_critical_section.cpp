#include "base/thread/global_critical_section.h"

namespace VuskGameSDK4th::Base::Thread {

CCriticalSection& GetGlobalCriticalSection() {
  static CCriticalSection section;
  return section;
}

namespace {
// The first call happens during static initialisation, before any second thread exists.
[[maybe_unused]] const bool g_built = (GetGlobalCriticalSection(), true);
}  // namespace

}  // namespace VuskGameSDK4th::Base::Thread
