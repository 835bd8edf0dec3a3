#include "base/allocator/fixed_allocator.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "base/auxiliary/debug_print.h"

namespace VuskGameSDK4th::Base::Allocator {

namespace {
constexpr uint32_t kHeader = 4;
}

CFixedAllocator::CFixedAllocator(IAllocator* smallAllocator, size_t arenaSize, size_t largeThreshold)
    : m_SmallAllocator(smallAllocator), m_ArenaSize(arenaSize), m_LargeThreshold(largeThreshold), m_Arena(nullptr) {
  m_Head = {nullptr, &m_Tail, nullptr, 0};
  m_Tail = {&m_Head, nullptr, nullptr, 0};
  // Lengths live in 32-bit headers, so one arena spans at most 4 GiB.
  if (arenaSize == 0 || arenaSize > UINT32_MAX - 1 || smallAllocator == nullptr) return;
  m_Arena = static_cast<uint8_t*>(std::calloc(arenaSize + 1, 1));
  if (m_Arena == nullptr) return;
  m_Tail.start = m_Arena + arenaSize + 1;
  Node* all = _NewNode(m_Arena, static_cast<uint32_t>(arenaSize));
  if (all == nullptr) {
    std::free(m_Arena);
    m_Arena = nullptr;
    return;
  }
  all->prev = &m_Head;
  all->next = &m_Tail;
  m_Head.next = all;
  m_Tail.prev = all;
}

CFixedAllocator::~CFixedAllocator() {
  if (m_Arena != nullptr) {
    size_t used = m_ArenaSize - GetFreeBytes();
    if (used != 0) {
      char text[64];
      std::snprintf(text, sizeof(text), "MemoryLeak!  :  [Size] %d byte", static_cast<int>(used));
      ReportLeak(text, "CFixedAllocator");
    }
  }
  for (Node* n = m_Head.next; n != nullptr && n != &m_Tail;) {
    Node* next = n->next;
    _DeleteNode(n);
    n = next;
  }
  std::free(m_Arena);
}

CFixedAllocator::Node* CFixedAllocator::_NewNode(uint8_t* start, uint32_t length) {
  void* memory = m_SmallAllocator->Alloc(sizeof(Node));
  if (memory == nullptr) return nullptr;
  return new (memory) Node{nullptr, nullptr, start, length};
}

void CFixedAllocator::_DeleteNode(Node* node) { m_SmallAllocator->Free(node); }

size_t CFixedAllocator::GetFreeBytes() const {
  size_t sum = 0;
  for (const Node* n = m_Head.next; n != nullptr && n != &m_Tail; n = n->next) sum += n->length;
  return sum;
}

size_t CFixedAllocator::GetFreeAreaCount() const {
  size_t count = 0;
  for (const Node* n = m_Head.next; n != nullptr && n != &m_Tail; n = n->next) ++count;
  return count;
}

void* CFixedAllocator::Alloc(size_t size) {
  if (m_Arena == nullptr || size > m_ArenaSize) return nullptr;
  const uint32_t needed = static_cast<uint32_t>(size == 0 ? kHeader + 1 : size + kHeader);
  if (needed > m_ArenaSize) return nullptr;
  Node* area = nullptr;
  uint8_t* block = nullptr;
  if (size < m_LargeThreshold) {
    for (Node* n = m_Head.next; n != &m_Tail; n = n->next)
      if (n->length >= needed) {
        area = n;
        block = n->start;
        break;
      }
  } else {
    for (Node* n = m_Tail.prev; n != &m_Head; n = n->prev)
      if (n->length >= needed) {
        area = n;
        block = n->start + n->length - needed;
        break;
      }
  }
  if (area == nullptr || !_PutArea(area, block, needed)) return nullptr;
  // Blocks are only byte-aligned inside the arena, so the header is copied, never dereferenced.
  std::memcpy(block, &needed, kHeader);
  return block + kHeader;
}

bool CFixedAllocator::_PutArea(Node* area, uint8_t* block, uint32_t length) {
  uint8_t* areaEnd = area->start + area->length;
  if (block == area->start && length == area->length) {
    area->prev->next = area->next;
    area->next->prev = area->prev;
    _DeleteNode(area);
  } else if (block == area->start) {
    area->start += length;
    area->length -= length;
  } else if (block + length == areaEnd) {
    area->length -= length;
  } else {
    Node* rest = _NewNode(block + length, static_cast<uint32_t>(areaEnd - (block + length)));
    if (rest == nullptr) {
      Auxiliary::DebugPrint("CFixedAllocator::PutArea() pSmallAllocatorに失敗");
      return false;
    }
    area->length = static_cast<uint32_t>(block - area->start);
    rest->prev = area;
    rest->next = area->next;
    area->next->prev = rest;
    area->next = rest;
  }
  return true;
}

bool CFixedAllocator::Free(void* pointer) {
  if (m_Arena == nullptr) return false;
  if (pointer == nullptr) return true;
  auto* p = static_cast<uint8_t*>(pointer);
  if (p < m_Arena + kHeader || p > m_Arena + m_ArenaSize) return false;
  uint8_t* block = p - kHeader;
  uint32_t length = 0;
  std::memcpy(&length, block, kHeader);
  if (length <= kHeader || length > static_cast<size_t>(m_Arena + m_ArenaSize - block)) return false;
  uint8_t* blockEnd = block + length;

  Node* next = m_Head.next;
  while (next != &m_Tail && next->start < block) next = next->next;
  Node* prev = next->prev;
  // A block that overlaps a free area was freed already (or never handed out): leave the list alone.
  if ((next != &m_Tail && next->start < blockEnd) || (prev != &m_Head && prev->start + prev->length > block))
    return false;
  const bool joinsNext = next != &m_Tail && next->start == blockEnd;
  const bool joinsPrev = prev != &m_Head && prev->start + prev->length == block;
  if (joinsPrev && joinsNext) {
    prev->length += length + next->length;
    prev->next = next->next;
    next->next->prev = prev;
    _DeleteNode(next);
  } else if (joinsNext) {
    next->start = block;
    next->length += length;
  } else if (joinsPrev) {
    prev->length += length;
  } else {
    Node* node = _NewNode(block, length);
    if (node == nullptr) return false;
    node->prev = prev;
    node->next = next;
    prev->next = node;
    next->prev = node;
  }
  return true;
}

}  // namespace VuskGameSDK4th::Base::Allocator
