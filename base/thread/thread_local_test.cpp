#include "base/thread/thread_local.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "base/thread/com_initialize.h"
#include "base/thread/thread_local_manager.h"
#include "platform/profile.h"
#include "platform/win_thread.h"

using VuskGameSDK4th::Base::Thread::ComInitialize;
using VuskGameSDK4th::Base::Thread::ComUninitialize;
using VuskGameSDK4th::Base::Thread::ThreadLocal;
using VuskGameSDK4th::Base::Thread::ThreadLocalBase;
using VuskGameSDK4th::Base::Thread::ThreadLocalManager;

TEST(ThreadLocalTest, EachThreadHasItsOwnValue) {
  ThreadLocal<int> local;
  EXPECT_EQ(local.Get(), nullptr);
  local.Set(1);
  local.Set(2);
  ASSERT_NE(local.Get(), nullptr);
  EXPECT_EQ(*local.Get(), 2);
  std::thread([&] {
    EXPECT_EQ(local.Get(), nullptr);
    local.Set(7);
    EXPECT_EQ(*local.Get(), 7);
  }).join();
  EXPECT_EQ(*local.Get(), 2);
  local.ReleaseCurrent();
  EXPECT_EQ(local.Get(), nullptr);
  local.Set(3);
  local.ReleaseAll();
  EXPECT_EQ(local.Get(), nullptr);
}

namespace {

class DetachProbe : public ThreadLocalBase {
 public:
  void ReleaseCurrent() override {}
  void ReleaseAll() override {}
  void SetDetached(bool detached) override { detachCalls += detached ? 1 : 0; }
  int detachCalls = 0;
};

}  // namespace

TEST(ThreadLocalManagerTest, DetachAllReachesEveryRegisteredLocalAndRemoveTakesAllEntries) {
  ThreadLocalManager manager;
  DetachProbe kept;
  DetachProbe removed;
  manager.Add(&kept);
  manager.Add(&removed);
  manager.Add(&removed);
  manager.Remove(&removed);
  manager.DetachAll();
  EXPECT_EQ(kept.detachCalls, 1);
  EXPECT_EQ(removed.detachCalls, 0);
}

namespace {

std::vector<std::unique_ptr<VuskGameSDK4th::Base::Template::function_callback>> g_Registered;
void Register(VuskGameSDK4th::Base::Template::function_callback* callable) { g_Registered.emplace_back(callable); }

}  // namespace

TEST(ThreadLocalManagerTest, HandsDetachAllToTheStartUpListAlsoWhenTheListComesLater) {
  using VuskGameSDK4th::Base::Thread::InstallStartupRegistrar;
  InstallStartupRegistrar(nullptr);
  g_Registered.clear();
  auto early = std::make_unique<ThreadLocalManager>();  // before any list exists: its callback waits
  DetachProbe probe;
  early->Add(&probe);
  InstallStartupRegistrar(&Register);
  ASSERT_FALSE(g_Registered.empty());
  for (auto& callable : g_Registered) callable->Call();  // the start-up run
  EXPECT_EQ(probe.detachCalls, 1);

  g_Registered.clear();
  ThreadLocalManager late;  // with the list in place: handed over at once
  DetachProbe lateProbe;
  late.Add(&lateProbe);
  ASSERT_EQ(g_Registered.size(), 1u);
  g_Registered[0]->Call();
  EXPECT_EQ(lateProbe.detachCalls, 1);
  InstallStartupRegistrar(nullptr);
  g_Registered.clear();
  early.reset();

  ThreadLocalManager unused;  // waits, and withdraws (deletes) its callback when it goes: nothing leaks
}

TEST(ComInitializeTest, NestedUsesReachComOnlyAtTheFirstAndTheLast) {
  std::thread([] {  // a fresh thread, so no other test's count is involved
    EXPECT_TRUE(ComInitialize());
    EXPECT_TRUE(ComInitialize());
    EXPECT_EQ(platform::GetComInitCountForTesting(), 1) << "CoInitialize called once";
    ComUninitialize();
    EXPECT_EQ(platform::GetComInitCountForTesting(), 1);
    ComUninitialize();
    EXPECT_EQ(platform::GetComInitCountForTesting(), 0) << "CoUninitialize called by the last use";
    ComUninitialize();  // no count: nothing happens
    EXPECT_EQ(platform::GetComInitCountForTesting(), 0);
  }).join();
}

TEST(ComInitializeTest, FailureKeepsNoCount) {
  std::thread([] {
    platform::InjectFailure("CoInitialize", 1);
    EXPECT_FALSE(ComInitialize());
    platform::ClearFailures();
    EXPECT_TRUE(ComInitialize()) << "the next use tries COM again";
    EXPECT_EQ(platform::GetComInitCountForTesting(), 1);
    ComUninitialize();
    EXPECT_EQ(platform::GetComInitCountForTesting(), 0);
  }).join();
}
