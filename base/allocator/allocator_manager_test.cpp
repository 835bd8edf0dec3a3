#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "base/allocator/allocator_manager.h"

using namespace VuskGameSDK4th::Base::Allocator;

namespace {

// Each new form reaches the manager: a failure armed there for exactly one request is met by exactly the
// next one, and each form answers it by the program's policy (throw for plain new, null for nothrow).
TEST(AllocatorManager, GlobalNewGoesThroughTheManager) {
  struct Form {
    const char* name;
    std::function<void*()> allocate;
    std::function<void(void*)> release;
    bool throws;
  };
  struct alignas(64) Wide {
    char bytes[64];
  };
  const Form forms[] = {
      {"new", [] { return static_cast<void*>(new int(7)); }, [](void* p) { delete static_cast<int*>(p); }, true},
      {"new[]", [] { return static_cast<void*>(new int[3]); }, [](void* p) { delete[] static_cast<int*>(p); }, true},
      {"nothrow new", [] { return static_cast<void*>(new (std::nothrow) int(7)); },
       [](void* p) { delete static_cast<int*>(p); }, false},
      {"nothrow new[]", [] { return static_cast<void*>(new (std::nothrow) int[3]); },
       [](void* p) { delete[] static_cast<int*>(p); }, false},
      {"aligned new", [] { return static_cast<void*>(new Wide); }, [](void* p) { delete static_cast<Wide*>(p); },
       true},
      {"aligned nothrow new", [] { return static_cast<void*>(new (std::nothrow) Wide); },
       [](void* p) { delete static_cast<Wide*>(p); }, false},
      {"AllocatorAlloc", [] { return AllocatorAlloc(0); }, [](void* p) { AllocatorFree(p); }, false},
  };
  for (const Form& form : forms) {
    FailAllocationsOnThisThread(1);
    bool threw = false;
    void* failed = nullptr;
    try {
      failed = form.allocate();
    } catch (const std::bad_alloc&) {
      threw = true;
    }
    FailAllocationsOnThisThread(0);
    EXPECT_EQ(threw, form.throws) << form.name;
    EXPECT_EQ(failed, nullptr) << form.name;
    // The armed failure was used up by that one request: the next one succeeds.
    void* p = form.allocate();
    EXPECT_NE(p, nullptr) << form.name;
    form.release(p);
  }
  EXPECT_TRUE(AllocatorManagerExists());
  EXPECT_GE(GetAllocatorStaticUserCount(), 1);
  {
    CAllocatorInitializer user;
    EXPECT_EQ(GetAllocatorStaticUserCount(), 2);
  }
  EXPECT_EQ(GetAllocatorStaticUserCount(), 1);
  EXPECT_TRUE(AllocatorManagerExists());  // static users remain, so it stays
  AllocatorFree(nullptr);
}

TEST(AllocatorManager, InjectedFailuresKeepToTheirSizeAndThread) {
  FailAllocationsOnThisThread(-1, 1 << 20);
  std::string small(100, 'x');  // below the size: served
  EXPECT_THROW(std::vector<char>(2 << 20), std::bad_alloc);
  EXPECT_THROW(std::vector<char>(4 << 20), std::bad_alloc);  // a negative count keeps failing
  bool otherThreadServed = false;
  std::thread([&] { otherThreadServed = std::vector<char>(2 << 20).size() == (2u << 20); }).join();
  EXPECT_TRUE(otherThreadServed);
  FailAllocationsOnThisThread(0);
  EXPECT_EQ(std::vector<char>(2 << 20).size(), 2u << 20);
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
