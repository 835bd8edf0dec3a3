#include "base/thread/application_attacher.h"

#include <atomic>

namespace VuskGameSDK4th::Base::Thread {
namespace {

constinit std::atomic<ApplicationAttacher> g_Attacher{nullptr};

}  // namespace

void SetApplicationAttacher(ApplicationAttacher attacher) { g_Attacher.store(attacher); }

void AttachToApplicationOf(DWORD ownerThreadId) {
  if (ApplicationAttacher attacher = g_Attacher.load()) attacher(ownerThreadId);
}

}  // namespace VuskGameSDK4th::Base::Thread
