#include "base/allocator/fixed_size_pool_allocator.h"

#include <cstdio>
#include <cstdlib>

namespace VuskGameSDK4th::Base::Allocator {

CFixedSizePoolAllocator::CFixedSizePoolAllocator(size_t blockSize, size_t blockCount)
    : m_BlockSize(blockSize), m_BlockCount(blockCount), m_Buffer(nullptr) {
  if (blockSize != 0 && blockCount != 0 && blockCount <= SIZE_MAX / (blockSize + 1))
    m_Buffer = static_cast<uint8_t*>(std::calloc(blockCount, blockSize + 1));
}

CFixedSizePoolAllocator::~CFixedSizePoolAllocator() {
  if (m_Buffer == nullptr) return;
  for (size_t i = 0; i < m_BlockCount; ++i) {
    uint8_t* block = m_Buffer + i * (m_BlockSize + 1);
    if (block[m_BlockSize] != 0) {
      char text[64];
      std::snprintf(text, sizeof(text), "MemoryLeak!  :  0x%X",
                    static_cast<unsigned>(reinterpret_cast<uintptr_t>(block)));
      ReportLeak(text, "CFixedSizePoolAllocator");
    }
  }
  std::free(m_Buffer);
}

void* CFixedSizePoolAllocator::Alloc(size_t) {
  if (m_Buffer == nullptr) return nullptr;
  for (size_t i = 0; i < m_BlockCount; ++i) {
    uint8_t* block = m_Buffer + i * (m_BlockSize + 1);
    if (block[m_BlockSize] == 0) {
      block[m_BlockSize] = 1;
      return block;
    }
  }
  return nullptr;
}

bool CFixedSizePoolAllocator::Free(void* pointer) {
  if (m_Buffer == nullptr) return false;
  if (pointer == nullptr) return true;
  auto* p = static_cast<uint8_t*>(pointer);
  const size_t stride = m_BlockSize + 1;
  if (p < m_Buffer || p >= m_Buffer + stride * m_BlockCount) return false;
  // Only the start of a block is a pointer this pool handed out.
  if (static_cast<size_t>(p - m_Buffer) % stride != 0) return false;
  p[m_BlockSize] = 0;
  return true;
}

}  // namespace VuskGameSDK4th::Base::Allocator
