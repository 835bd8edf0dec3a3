#pragma once
// The singleton rule belongs to the application frame's start-up rules, but its lock is a thread
// primitive that every layer down to the thread registry needs, so it lives in base/thread. The frame's
// names stay for code written against them.

#include "base/thread/global_critical_section.h"

namespace VuskGameSDK4th::Base::AppFrame {

using Thread::GetGlobalCriticalSection;
using Thread::GetLazySingleton;

}  // namespace VuskGameSDK4th::Base::AppFrame
