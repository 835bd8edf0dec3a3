#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "base/appframe/app_manager.h"
#include "base/file/file_impl.h"
#include "base/file/file_pool.h"
#include "base/testing/temp_folder.h"
#include "platform/testing/hooks.h"
#include "platform/testing/test_process.h"
#include "platform/testing/wait_for.h"
#include "platform/win_file.h"
#include "platform/win_thread.h"
#include "platform/win_time.h"

using namespace VuskGameSDK4th::Base::File;

namespace {

bool WaitFor(CFilePool& pool, size_t loaded) {
  return platform::testing::WaitFor([&] { return pool.GetLoadedCount() >= loaded; });
}

// Helper: the main thread owns an application entry and then builds the process's pool; answers whether the
// pool's thread was attached to that entry once it has served a request.
int PoolAttachment(const std::string&) {
  using VuskGameSDK4th::Base::AppFrame::CAppManager;
  using VuskGameSDK4th::Base::AppFrame::IAppFrame;
  int marker = 0;
  auto* frame = reinterpret_cast<IAppFrame*>(&marker);  // only compared, never called
  CAppManager::GetInstance().RegisterAppFrame(frame);
  CFilePool& pool = CFilePool::GetInstance();
  pool.PreloadFile("missing\\attach.ogg");
  bool served = WaitFor(pool, 1);
  const std::vector<DWORD> attached = CAppManager::GetInstance().GetAttachedThreads(GetCurrentThreadId());
  const bool found = std::find(attached.begin(), attached.end(), pool.GetThreadId()) != attached.end();
  platform::testing::HelperSend(!served ? "not served" : found ? "attached" : "alone");
  pool.Clear();
  CAppManager::GetInstance().UnregisterAppFrame(frame);
  return 0;
}
[[maybe_unused]] const bool g_poolAttachmentHelper =
    platform::testing::RunHelperIfRequested("pool-attachment", &PoolAttachment);

TEST(FilePool, ItsThreadJoinsTheCreatorsApplication) {
  platform::testing::HelperProcess helper("pool-attachment", "");
  ASSERT_TRUE(helper.Started());
  std::string line;
  ASSERT_TRUE(helper.Receive(&line));
  EXPECT_EQ(line, "attached");
  EXPECT_EQ(helper.Wait(), 0);
}

TEST(FilePool, MergesExactDuplicatesOnly) {
  CFilePool& pool = CFilePool::GetInstance();
  pool.Clear();
  EXPECT_FALSE(pool.PreloadFile(""));
  EXPECT_FALSE(pool.PreloadFile(nullptr));
  EXPECT_TRUE(PreloadFile("missing\\a.ogg"));
  EXPECT_TRUE(pool.PreloadFile("missing\\a.ogg"));
  EXPECT_EQ(pool.GetRequestCount(), 1u);
  EXPECT_TRUE(pool.PreloadFile("missing\\A.OGG"));  // the same file in another case is another request
  EXPECT_EQ(pool.GetRequestCount(), 2u);
  EXPECT_TRUE(WaitFor(pool, 2));  // failed opens count as done
  pool.Clear();
  EXPECT_EQ(pool.GetRequestCount(), 0u);
}

TEST(FilePool, OpensOneRequestAPass) {
  enginetest::TempFolder dir;
  CFilePool& pool = CFilePool::GetInstance();
  pool.Clear();
  for (int i = 0; i < 10; ++i) dir.Write("f" + std::to_string(i), "data");
  const DWORD start = GetTickCount();
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(pool.PreloadFile(dir.Engine("f" + std::to_string(i)).c_str()));
  ASSERT_TRUE(WaitFor(pool, 10));
  // Every pass ends with a pause of at least 5 ms, so ten opens take at least nine of them.
  EXPECT_GE(GetTickCount() - start, 45u);
  pool.Clear();
}

TEST(FilePool, HandsAnOpenedFileOverOnceAndTakesItBack) {
  enginetest::TempFolder dir;
  CFilePool& pool = CFilePool::GetInstance();
  pool.Clear();
  dir.Write("movie", "frames");
  const std::string path = dir.Engine("movie");
  ASSERT_TRUE(pool.PreloadFile(path.c_str()));
  ASSERT_TRUE(pool.PreloadFile("missing\\b.mpg"));
  ASSERT_TRUE(WaitFor(pool, 2));
  EXPECT_EQ(pool.Take("missing\\b.mpg"), nullptr) << "a file that could not be opened";
  EXPECT_EQ(pool.GetRequestCount(), 1u);
  EXPECT_EQ(pool.Take("never\\asked.mpg"), nullptr);

  CFileImpl* impl = pool.Take(path.c_str());
  ASSERT_NE(impl, nullptr);
  EXPECT_EQ(pool.Take(path.c_str()), nullptr) << "handed over once";
  // In the caller's hands the request outlives a clear, and a new request for the path is a new one.
  pool.Clear();
  EXPECT_EQ(pool.GetRequestCount(), 1u);
  ASSERT_TRUE(pool.PreloadFile(path.c_str()));
  EXPECT_EQ(pool.GetRequestCount(), 2u);
  char bytes[8] = {};
  EXPECT_EQ(impl->Read(bytes, 1, sizeof(bytes)), 6u);
  EXPECT_EQ(std::string(bytes, 6), "frames");
  pool.Return(impl);
  EXPECT_EQ(pool.GetRequestCount(), 1u);
  pool.Clear();
  EXPECT_EQ(pool.GetRequestCount(), 0u);
}

// A named pipe as a file to preload: the pool's thread stays in its open until Release opens the other end,
// which it can only do once that open has begun.
// Holds the open of the file "gate" until released, as a slow disk would.
class PoolGate {
 public:
  explicit PoolGate(const enginetest::TempFolder& dir) {
    dir.Write("gate", "gated");
    platform::SetFileOpenObserverForTesting([this](const std::string& name) {
      if (name.size() < 5 || name.compare(name.size() - 5, 5, "/gate") != 0) return;
      std::unique_lock<std::mutex> lock(m_Mutex);
      m_Released.wait(lock, [this] { return m_Open; });
    });
  }
  ~PoolGate() {
    Release();
    platform::SetFileOpenObserverForTesting({});
  }
  bool Made() const { return true; }
  void Release() {
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Open = true;
    m_Released.notify_all();
  }

 private:
  std::mutex m_Mutex;
  std::condition_variable m_Released;
  bool m_Open = false;
};

TEST(FilePool, TakeIsNotHeldBehindTheOpenOfAnotherFileAndWaitsForItsOwn) {
  enginetest::TempFolder dir;
  CFilePool& pool = CFilePool::GetInstance();
  pool.Clear();
  PoolGate gate(dir);
  ASSERT_TRUE(gate.Made());
  dir.Write("movie", "frames");
  const std::string movie = dir.Engine("movie"), gated = dir.Engine("gate");
  ASSERT_TRUE(pool.PreloadFile(movie.c_str()));
  ASSERT_TRUE(WaitFor(pool, 1));
  ASSERT_TRUE(pool.PreloadFile(gated.c_str()));
  ASSERT_TRUE(platform::testing::WaitFor([&] { return pool.IsOpening(gated.c_str()); }));

  // Another file's open does not stand in the way; nor does it of a return.
  CFileImpl* impl = pool.Take(movie.c_str());
  ASSERT_NE(impl, nullptr);
  pool.Return(impl);
  EXPECT_EQ(pool.GetRequestCount(), 1u);

  // Its own open, still going, is not waited for without leave, and the request stays.
  EXPECT_EQ(pool.Take(gated.c_str()), nullptr);
  EXPECT_EQ(pool.GetRequestCount(), 1u);
  // With leave it is: the open ends (the gate released) while Take waits or before it looks.
  std::thread releaser([&] { gate.Release(); });
  CFileImpl* opened = pool.Take(gated.c_str(), 60000);
  releaser.join();
  ASSERT_NE(opened, nullptr);
  EXPECT_TRUE(opened->IsOpen());
  pool.Return(opened);
  EXPECT_EQ(pool.GetRequestCount(), 0u);
}

}  // namespace
