#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "base/allocator/fixed_allocator.h"
#include "base/allocator/fixed_size_pool_allocator.h"
#include "base/testing/log_capture.h"

using namespace VuskGameSDK4th::Base::Allocator;

namespace {

std::vector<std::string>* g_reports = nullptr;
void Collect(const char* text, const char* title) { g_reports->push_back(std::string(title) + "|" + text); }

class LeakReports : public ::testing::Test {
 protected:
  void SetUp() override {
    g_reports = &m_reports;
    SetLeakReporter(&Collect);
  }
  void TearDown() override {
    SetLeakReporter(nullptr);
    g_reports = nullptr;
  }
  std::vector<std::string> m_reports;
};

using PoolAllocator = LeakReports;
using ArenaAllocator = LeakReports;

TEST_F(PoolAllocator, HandsOutEveryBlockOnceThenNull) {
  {
    CFixedSizePoolAllocator pool(32, 8192);
    std::vector<void*> blocks;
    for (int i = 0; i < 8192; ++i) blocks.push_back(pool.Alloc(32));
    EXPECT_EQ(pool.Alloc(1), nullptr);
    EXPECT_NE(blocks[0], blocks[1]);
    EXPECT_TRUE(pool.Free(blocks[100]));
    EXPECT_EQ(pool.Alloc(8), blocks[100]);  // the freed block is the first free one again
    for (void* b : blocks) EXPECT_TRUE(pool.Free(b));
  }
  EXPECT_TRUE(m_reports.empty());
}

TEST_F(PoolAllocator, FreeAcceptsOnlyItsOwnBlocks) {
  CFixedSizePoolAllocator pool(32, 4);
  void* block = pool.Alloc(32);
  EXPECT_TRUE(pool.Free(nullptr));
  void* foreign = std::malloc(8);
  EXPECT_FALSE(pool.Free(foreign));
  std::free(foreign);
  EXPECT_FALSE(pool.Free(static_cast<char*>(block) + 1));  // inside a block, not its start
  EXPECT_TRUE(pool.Free(block));

  CFixedSizePoolAllocator none(0, 0);  // no buffer
  EXPECT_EQ(none.Alloc(1), nullptr);
  EXPECT_FALSE(none.Free(nullptr));
}

TEST_F(PoolAllocator, ReportsBlocksStillInUse) {
  { CFixedSizePoolAllocator(32, 4).Alloc(1); }
  ASSERT_EQ(m_reports.size(), 1u);
  EXPECT_EQ(m_reports[0].rfind("CFixedSizePoolAllocator|MemoryLeak!  :  0x", 0), 0u);
}

TEST_F(ArenaAllocator, ZeroBytesTakeHeaderAndOneByte) {
  CFixedSizePoolAllocator pool(32, 16);
  CFixedAllocator arena(&pool, 1000, 400);
  void* p = arena.Alloc(0);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(arena.GetFreeBytes(), 995u);
  EXPECT_TRUE(arena.Free(p));
  EXPECT_EQ(arena.GetFreeBytes(), 1000u);
}

TEST_F(ArenaAllocator, NeighboursFreedInEitherOrderBecomeOneArea) {
  for (bool firstFirst : {true, false}) {
    {
      CFixedSizePoolAllocator pool(32, 16);
      CFixedAllocator arena(&pool, 1000, 400);
      void* a = arena.Alloc(10);
      void* b = arena.Alloc(20);
      void* c = arena.Alloc(30);  // keeps a and b away from the free tail
      ASSERT_TRUE(a && b && c);
      EXPECT_EQ(static_cast<char*>(b), static_cast<char*>(a) + 14);  // low end, back to back
      EXPECT_TRUE(arena.Free(firstFirst ? a : b));
      EXPECT_TRUE(arena.Free(firstFirst ? b : a));
      EXPECT_EQ(arena.GetFreeAreaCount(), 2u);  // the joined a+b, and the tail
      EXPECT_TRUE(arena.Free(c));
      EXPECT_EQ(arena.GetFreeAreaCount(), 1u);
      EXPECT_EQ(arena.GetFreeBytes(), 1000u);
    }
    EXPECT_TRUE(m_reports.empty()) << firstFirst;
  }
}

TEST_F(ArenaAllocator, LargeRequestsComeFromTheHighEnd) {
  CFixedSizePoolAllocator pool(32, 16);
  CFixedAllocator arena(&pool, 1000, 400);
  char* small = static_cast<char*>(arena.Alloc(10));
  char* large = static_cast<char*>(arena.Alloc(400));
  ASSERT_TRUE(small && large);
  EXPECT_EQ(large - 4 + 404, small - 4 + 1000);  // the large block ends where the arena ends
  EXPECT_EQ(arena.Alloc(1000), nullptr);
  arena.Free(small);
  arena.Free(large);
}

TEST_F(ArenaAllocator, RejectsForeignAndRepeatedFrees) {
  CFixedSizePoolAllocator pool(32, 16);
  CFixedAllocator arena(&pool, 1000, 400);
  void* foreign = std::malloc(16);
  EXPECT_FALSE(arena.Free(foreign));
  std::free(foreign);
  EXPECT_TRUE(arena.Free(nullptr));
  void* a = arena.Alloc(10);
  void* b = arena.Alloc(10);
  EXPECT_TRUE(arena.Free(a));
  EXPECT_FALSE(arena.Free(a));  // already free: the list stays as it is
  EXPECT_EQ(arena.GetFreeBytes(), 1000u - 14u);
  EXPECT_TRUE(arena.Free(b));
  EXPECT_EQ(arena.GetFreeBytes(), 1000u);
}

TEST_F(ArenaAllocator, NoListNodeKeepsTheBlockAndReportsTheLeak) {
  {
    CFixedSizePoolAllocator pool(32, 2);  // one node for the arena, one spare
    CFixedAllocator arena(&pool, 1000, 400);
    void* a = arena.Alloc(10);
    arena.Alloc(10);
    void* c = arena.Alloc(10);
    arena.Alloc(10);
    EXPECT_TRUE(arena.Free(a));   // takes the spare node
    EXPECT_FALSE(arena.Free(c));  // no node left: the block stays allocated
  }
  ASSERT_EQ(m_reports.size(), 1u);
  EXPECT_EQ(m_reports[0], "CFixedAllocator|MemoryLeak!  :  [Size] 42 byte");
}

}  // namespace
