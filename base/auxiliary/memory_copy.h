#pragma once
// The engine's bulk copy.
//
// A hand-written block copy with prefetch and streaming stores once beat the C library when the processor
// had SSE. On a 64-bit processor the library's copy chooses such paths by size itself and is at least as
// fast at every size (bench/memory_copy_bench.cpp), so both the SSE path and the plain path are the
// library copy, inlined so that small copies pay for no extra call.

#include <cstddef>
#include <cstring>

namespace VuskGameSDK4th::Base::Auxiliary {

/// The copy taken when the processor has SSE. The areas must not overlap; null pointers are allowed
/// with 0 bytes.
inline void FastCopy(void* destination, const void* source, size_t bytes) {
  if (bytes) std::memcpy(destination, source, bytes);
}

/// Copies `bytes` bytes; the areas must not overlap; null pointers are allowed with 0 bytes.
inline void MemoryCopy(void* destination, const void* source, size_t bytes) {
  FastCopy(destination, source, bytes);
}

}  // namespace VuskGameSDK4th::Base::Auxiliary
