#pragma once

#include <cstddef>
#include <cstdint>

#include "base/allocator/allocator.h"

namespace VuskGameSDK4th::Base::Allocator {

/// A first-fit arena. Blocks carry a 4-byte header with their length (header included); free areas are kept
/// in an address-ordered list whose nodes come from a small allocator. Small requests are taken from the low
/// end and large ones (at or above the threshold) from the high end, so that large blocks do not split the
/// space the small ones use.
class CFixedAllocator : public IAllocator {
 public:
  CFixedAllocator(IAllocator* smallAllocator, size_t arenaSize, size_t largeThreshold);
  /// Reports the bytes still allocated (when not 0), then frees the nodes and the arena.
  ~CFixedAllocator() override;
  CFixedAllocator(const CFixedAllocator&) = delete;
  CFixedAllocator& operator=(const CFixedAllocator&) = delete;

  void Initialize() override {}
  /// Null without an arena, when no free area is large enough, or when a list node cannot be had.
  void* Alloc(size_t size) override;
  /// True for null and for a block of this arena; false for anything outside it, without an arena, or for a
  /// block that is already free (the arena is left unchanged then).
  bool Free(void* pointer) override;

  /// Sum of the free areas' lengths.
  size_t GetFreeBytes() const;
  /// Number of free areas (1 for an untouched arena).
  size_t GetFreeAreaCount() const;

 private:
  // Nodes live in pool blocks, which follow each other at block size + 1 bytes and so are not aligned:
  // the node is packed (alignment 1), so the compiler accesses its fields without assuming alignment.
  struct __attribute__((packed)) Node {
    Node* prev;
    Node* next;
    uint8_t* start;
    uint32_t length;
  };

  Node* _NewNode(uint8_t* start, uint32_t length);
  void _DeleteNode(Node* node);
  bool _PutArea(Node* area, uint8_t* block, uint32_t length);

  IAllocator* m_SmallAllocator;
  size_t m_ArenaSize;
  size_t m_LargeThreshold;
  uint8_t* m_Arena;
  Node m_Head;
  Node m_Tail;
};

}  // namespace VuskGameSDK4th::Base::Allocator
