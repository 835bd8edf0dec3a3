#pragma once
// Every allocation of the program goes through the global new and delete, which route it to one
// process-wide manager. The manager is created by the first allocation and ends with the release that
// follows the destruction of the last static user (see CAllocatorInitializer).

#include <cstddef>

#include "base/allocator/allocator.h"
#include "base/thread/critical_section.h"

namespace VuskGameSDK4th::Base::Allocator {

class CAllocatorManager {
 public:
  CAllocatorManager() = default;
  virtual ~CAllocatorManager() = default;
  CAllocatorManager(const CAllocatorManager&) = delete;
  CAllocatorManager& operator=(const CAllocatorManager&) = delete;

  /// The built-in allocator's Alloc; its Initialize runs once, under the lock, on the first call.
  void* _Alloc(size_t size);
  void _Free(void* pointer);

 private:
  CAllocator m_Allocator;
  bool m_Initialized = false;
  Thread::CCriticalSection m_Section;
};

/// The manager's allocation and release, for raw buffers (the file layer's inflated data). Null on failure.
void* AllocatorAlloc(size_t size);
void AllocatorFree(void* pointer);

/// One static user: a unit that has static objects which allocate holds one of these ahead of them, so the
/// manager outlives them. Its destruction releases a null pointer, which ends the manager when it was the
/// last user.
class CAllocatorInitializer {
 public:
  CAllocatorInitializer();
  ~CAllocatorInitializer();
  CAllocatorInitializer(const CAllocatorInitializer&) = delete;
  CAllocatorInitializer& operator=(const CAllocatorInitializer&) = delete;
};

/// Test seam: the calling thread's next `count` requests (a negative count: all, 0: none) of at least
/// `minimumSize` bytes fail as if memory had run out: a throwing new throws std::bad_alloc, a nothrow new
/// and AllocatorAlloc give null. Other threads are not affected.
void FailAllocationsOnThisThread(int count, size_t minimumSize = 0);

/// Test seams: whether a manager exists now, and the number of static users.
bool AllocatorManagerExists();
int GetAllocatorStaticUserCount();

}  // namespace VuskGameSDK4th::Base::Allocator
