#include "base/auxiliary/performance_counter.h"

namespace VuskGameSDK4th::Base::Auxiliary {

CPerformanceCounter::Handle CPerformanceCounter::AddCounter(const char*, const char*, const char*) {
  return kNoCounter;
}

uint32_t CPerformanceCounter::GetValue(Handle) const { return 0; }

uint64_t CPerformanceCounter::GetValue64(Handle) const { return 0; }

}  // namespace VuskGameSDK4th::Base::Auxiliary
