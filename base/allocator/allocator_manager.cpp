#include "base/allocator/allocator_manager.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace VuskGameSDK4th::Base::Allocator {

namespace {

// Plain process-wide state, constant-initialised before any code runs. The manager lives in static storage,
// so creating it needs no allocation of its own; what its members allocate while it is being built (the
// critical section) comes from malloc through the creating flag.
std::atomic<CAllocatorManager*> g_manager{nullptr};
std::atomic<bool> g_creating{false};
std::atomic<bool> g_destroying{false};
// Set once the last static user has gone: the process is ending, and whatever still allocates then is
// served by malloc directly rather than by a new manager that nothing would end.
std::atomic<bool> g_ended{false};
std::atomic<int> g_staticUsers{0};
alignas(CAllocatorManager) unsigned char g_storage[sizeof(CAllocatorManager)];

void* RawAlloc(size_t size) { return std::malloc(size != 0 ? size : 1); }

CAllocatorManager* Manager() {
  CAllocatorManager* manager = g_manager.load(std::memory_order_acquire);
  if (manager != nullptr || g_ended.load(std::memory_order_relaxed)) return manager;
  bool expected = false;
  // Another thread building the manager at this moment: this request is served by malloc directly.
  if (!g_creating.compare_exchange_strong(expected, true, std::memory_order_acq_rel)) return nullptr;
  manager = g_manager.load(std::memory_order_acquire);
  if (manager == nullptr) {
    manager = new (g_storage) CAllocatorManager;
    g_manager.store(manager, std::memory_order_release);
  }
  g_creating.store(false, std::memory_order_release);
  return manager;
}

// Failure injection for the tests: this thread's next requests of at least the given size fail. Plain
// thread-local integers, constant-initialised, so asking costs one load and no allocation.
thread_local int t_failuresLeft = 0;
thread_local size_t t_failureMinimum = 0;

bool InjectedFailure(size_t size) {
  if (t_failuresLeft == 0 || size < t_failureMinimum) return false;
  if (t_failuresLeft > 0) --t_failuresLeft;
  return true;
}

void* GlobalAllocate(size_t size) {
  if (InjectedFailure(size)) return nullptr;
  if (g_creating.load(std::memory_order_acquire)) return RawAlloc(size);
  CAllocatorManager* manager = Manager();
  return manager != nullptr ? manager->_Alloc(size) : RawAlloc(size);
}

void GlobalRelease(void* pointer) {
  CAllocatorManager* manager = g_manager.load(std::memory_order_acquire);
  if (g_destroying.load(std::memory_order_acquire) || manager == nullptr) {
    std::free(pointer);
    return;
  }
  manager->_Free(pointer);
  if (g_staticUsers.load(std::memory_order_acquire) == 0) {
    // Only at exit, after every thread has ended, on the main thread.
    g_destroying.store(true, std::memory_order_release);
    g_ended.store(true, std::memory_order_relaxed);
    manager->~CAllocatorManager();
    g_manager.store(nullptr, std::memory_order_release);
    g_destroying.store(false, std::memory_order_release);
  }
}

}  // namespace

void* CAllocatorManager::_Alloc(size_t size) {
  // The lock guards the one-time Initialize only. The heap underneath is thread-safe, and taking a process
  // lock for every allocation would serialise the streaming, preload and application threads for nothing.
  if (!__atomic_load_n(&m_Initialized, __ATOMIC_ACQUIRE)) {
    Thread::CCriticalLock lock(&m_Section);
    if (!m_Initialized) {
      m_Allocator.Initialize();
      __atomic_store_n(&m_Initialized, true, __ATOMIC_RELEASE);
    }
  }
  return m_Allocator.Alloc(size);
}

void CAllocatorManager::_Free(void* pointer) { m_Allocator.Free(pointer); }

void* AllocatorAlloc(size_t size) { return GlobalAllocate(size); }
void AllocatorFree(void* pointer) { GlobalRelease(pointer); }

CAllocatorInitializer::CAllocatorInitializer() { g_staticUsers.fetch_add(1, std::memory_order_acq_rel); }

CAllocatorInitializer::~CAllocatorInitializer() {
  g_staticUsers.fetch_sub(1, std::memory_order_acq_rel);
  GlobalRelease(nullptr);
}

void FailAllocationsOnThisThread(int count, size_t minimumSize) {
  t_failuresLeft = count;
  t_failureMinimum = minimumSize;
}

bool AllocatorManagerExists() { return g_manager.load(std::memory_order_acquire) != nullptr; }
int GetAllocatorStaticUserCount() { return g_staticUsers.load(std::memory_order_acquire); }

namespace {
// The engine library's own static user, built before any other static object of the program and so
// destroyed after all of them. Its priority is the second: the first, 101, belongs alone to the object that
// registers the platform's last exit handler (lost_display.cpp), which must come before it, and the objects
// of one priority are made in the order of the link.
__attribute__((init_priority(102))) CAllocatorInitializer g_libraryUser;
}  // namespace

}  // namespace VuskGameSDK4th::Base::Allocator

// The global allocation and release operators, and the program's one policy for running out of memory:
// a plain new expression throws std::bad_alloc, as the language and its library require (containers and
// the platform layer, which turns it into E_OUTOFMEMORY at its interfaces, rely on it); code that sizes a
// request from outside input (pictures, files, surfaces) asks with new (std::nothrow) and refuses the work
// on null. Nothing returns null from a throwing new. Aligned requests follow the same policy.
using VuskGameSDK4th::Base::Allocator::AllocatorAlloc;
using VuskGameSDK4th::Base::Allocator::AllocatorFree;

namespace {
void* AllocOrThrow(size_t size) {
  void* pointer = AllocatorAlloc(size);
  if (pointer == nullptr) throw std::bad_alloc();
  return pointer;
}
}  // namespace

void* operator new(size_t size) { return AllocOrThrow(size); }
void* operator new[](size_t size) { return AllocOrThrow(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return AllocatorAlloc(size); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return AllocatorAlloc(size); }
void operator delete(void* pointer) noexcept { AllocatorFree(pointer); }
void operator delete[](void* pointer) noexcept { AllocatorFree(pointer); }
void operator delete(void* pointer, size_t) noexcept { AllocatorFree(pointer); }
void operator delete[](void* pointer, size_t) noexcept { AllocatorFree(pointer); }
void operator delete(void* pointer, const std::nothrow_t&) noexcept { AllocatorFree(pointer); }
void operator delete[](void* pointer, const std::nothrow_t&) noexcept { AllocatorFree(pointer); }

namespace {
void* AlignedAlloc(size_t size, std::align_val_t alignment) {
  if (VuskGameSDK4th::Base::Allocator::InjectedFailure(size)) return nullptr;
  const size_t a = static_cast<size_t>(alignment);
  // aligned_alloc wants a size that is a multiple of the alignment.
  if (size > SIZE_MAX - a) return nullptr;
  const size_t rounded = size == 0 ? a : (size + a - 1) / a * a;
  return std::aligned_alloc(a, rounded);
}
void* AlignedAllocOrThrow(size_t size, std::align_val_t alignment) {
  void* pointer = AlignedAlloc(size, alignment);
  if (pointer == nullptr) throw std::bad_alloc();
  return pointer;
}
}  // namespace

void* operator new(size_t size, std::align_val_t a) { return AlignedAllocOrThrow(size, a); }
void* operator new[](size_t size, std::align_val_t a) { return AlignedAllocOrThrow(size, a); }
void* operator new(size_t size, std::align_val_t a, const std::nothrow_t&) noexcept { return AlignedAlloc(size, a); }
void* operator new[](size_t size, std::align_val_t a, const std::nothrow_t&) noexcept { return AlignedAlloc(size, a); }
void operator delete(void* pointer, std::align_val_t) noexcept { std::free(pointer); }
void operator delete[](void* pointer, std::align_val_t) noexcept { std::free(pointer); }
void operator delete(void* pointer, size_t, std::align_val_t) noexcept { std::free(pointer); }
void operator delete[](void* pointer, size_t, std::align_val_t) noexcept { std::free(pointer); }
void operator delete(void* pointer, std::align_val_t, const std::nothrow_t&) noexcept { std::free(pointer); }
void operator delete[](void* pointer, std::align_val_t, const std::nothrow_t&) noexcept { std::free(pointer); }
