#pragma once
// The allocator interface and the built-in allocator behind the global new and delete.

#include <cstddef>

namespace VuskGameSDK4th::Base::Allocator {

class IAllocator {
 public:
  virtual void Initialize() = 0;
  /// A block of at least `size` bytes, or null.
  virtual void* Alloc(size_t size) = 0;
  /// True when the pointer was this allocator's (null counts as its own).
  virtual bool Free(void* pointer) = 0;
  virtual ~IAllocator() = default;
};

/// Serves every request from the C heap. Its first Initialize also creates the process's fixed-size pool
/// and arena (kept until exit, unused by the engine's own requests).
class CAllocator : public IAllocator {
 public:
  void Initialize() override;
  void* Alloc(size_t size) override;
  bool Free(void* pointer) override;
};

class CFixedSizePoolAllocator;
class CFixedAllocator;
/// The process's pool (8192 blocks of 32 bytes) and arena (16 MiB, large requests from 409600 bytes),
/// built on first use and destroyed at exit.
CFixedSizePoolAllocator& GetFixedSizePoolAllocator();
CFixedAllocator& GetFixedAllocator();

/// Where the fixed allocators report leaks at exit (a system-modal error box on Windows). The default
/// writes "title: text" to the debugger output; tests install their own.
using LeakReporter = void (*)(const char* text, const char* title);
void SetLeakReporter(LeakReporter reporter);
void ReportLeak(const char* text, const char* title);

}  // namespace VuskGameSDK4th::Base::Allocator
