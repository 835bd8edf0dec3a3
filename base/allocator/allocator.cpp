#include "base/allocator/allocator.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "base/allocator/fixed_allocator.h"
#include "base/allocator/fixed_size_pool_allocator.h"
#include "platform/win_debug.h"

namespace VuskGameSDK4th::Base::Allocator {

namespace {

void DefaultLeakReporter(const char* text, const char* title) {
  char line[160];
  std::snprintf(line, sizeof(line), "%s: %s", title, text);
  OutputDebugStringA(line);
}

std::atomic<LeakReporter> g_leakReporter{&DefaultLeakReporter};

}  // namespace

void SetLeakReporter(LeakReporter reporter) { g_leakReporter = reporter != nullptr ? reporter : &DefaultLeakReporter; }

void ReportLeak(const char* text, const char* title) { g_leakReporter.load()(text, title); }

CFixedSizePoolAllocator& GetFixedSizePoolAllocator() {
  static CFixedSizePoolAllocator pool(32, 8192);
  return pool;
}

CFixedAllocator& GetFixedAllocator() {
  static CFixedAllocator arena(&GetFixedSizePoolAllocator(), 16777216, 409600);
  return arena;
}

void CAllocator::Initialize() {
  GetFixedSizePoolAllocator().Initialize();
  GetFixedAllocator().Initialize();
}

// glibc's malloc is thread-safe on its own; a request of 0 bytes still gets a block of its own, as new
// requires.
void* CAllocator::Alloc(size_t size) { return std::malloc(size != 0 ? size : 1); }

bool CAllocator::Free(void* pointer) {
  std::free(pointer);
  return true;
}

}  // namespace VuskGameSDK4th::Base::Allocator
