#pragma once

#include <cstddef>
#include <cstdint>

#include "base/allocator/allocator.h"

namespace VuskGameSDK4th::Base::Allocator {

/// A pool of equal blocks in one buffer; each block is followed by its in-use byte.
class CFixedSizePoolAllocator : public IAllocator {
 public:
  CFixedSizePoolAllocator(size_t blockSize, size_t blockCount);
  /// Reports every block still in use, then frees the buffer.
  ~CFixedSizePoolAllocator() override;
  CFixedSizePoolAllocator(const CFixedSizePoolAllocator&) = delete;
  CFixedSizePoolAllocator& operator=(const CFixedSizePoolAllocator&) = delete;

  void Initialize() override {}
  /// The size is ignored (callers ask for at most the block size); null when every block is used.
  void* Alloc(size_t size) override;
  /// True for null and for the start of one of its blocks; false for anything else or without a buffer.
  bool Free(void* pointer) override;

  size_t GetBlockSize() const { return m_BlockSize; }

 private:
  size_t m_BlockSize;
  size_t m_BlockCount;
  uint8_t* m_Buffer;
};

}  // namespace VuskGameSDK4th::Base::Allocator
