#include "base/thread/com_initialize.h"

#include "base/thread/thread_local.h"
#include "platform/win_thread.h"

namespace VuskGameSDK4th::Base::Thread {
namespace {

CCriticalSection& ComSection() {
  static CCriticalSection section;
  return section;
}

ThreadLocal<int>& ComCount() {
  static ThreadLocal<int> count;
  return count;
}

// Both are built during static initialisation, before any second thread exists.
[[maybe_unused]] const bool g_built = (ComSection(), ComCount(), true);

}  // namespace

bool ComInitialize() {
  CCriticalLock lock(&ComSection());
  ThreadLocal<int>& counts = ComCount();
  if (!counts.Get()) counts.Set(0);
  int* count = counts.Get();
  // S_FALSE (already initialised on this thread) is a success as well.
  if (*count != 0 || SUCCEEDED(CoInitialize(nullptr))) {
    ++*count;
    return true;
  }
  counts.ReleaseCurrent();
  return false;
}

void ComUninitialize() {
  CCriticalLock lock(&ComSection());
  ThreadLocal<int>& counts = ComCount();
  int* count = counts.Get();
  if (!count) return;
  if (--*count <= 0) {
    CoUninitialize();
    counts.ReleaseCurrent();
  }
}

}  // namespace VuskGameSDK4th::Base::Thread
