#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "base/allocator/allocator_manager.h"

using namespace VuskGameSDK4th::Base::Allocator;

namespace {

TEST(AllocatorManager, GlobalNewGoesThroughTheManager) {
  auto* p = new int(7);
  EXPECT_TRUE(AllocatorManagerExists());
  EXPECT_GE(GetAllocatorStaticUserCount(), 1);
  delete p;
  EXPECT_TRUE(AllocatorManagerExists());  // static users remain, so it stays
  {
    CAllocatorInitializer user;
    EXPECT_EQ(GetAllocatorStaticUserCount(), 2);
  }
  EXPECT_EQ(GetAllocatorStaticUserCount(), 1);
  EXPECT_TRUE(AllocatorManagerExists());
  void* raw = AllocatorAlloc(0);
  EXPECT_NE(raw, nullptr);
  AllocatorFree(raw);
  AllocatorFree(nullptr);
}

TEST(AllocatorManager, ThreadsAllocateAtOnce) {
  std::atomic<int> bad{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&bad, t] {
      for (int i = 0; i < 20000; ++i) {
        auto* s = new std::string(static_cast<size_t>(i % 100 + 20), static_cast<char>('a' + t));
        if ((*s)[0] != 'a' + t) ++bad;
        delete s;
        int* block = new int[i % 64 + 1];
        block[0] = i;
        delete[] block;
      }
    });
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(bad.load(), 0);
}

}  // namespace
