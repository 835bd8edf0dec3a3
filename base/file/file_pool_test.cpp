#include <gtest/gtest.h>


#include "base/file/file_impl.h"
#include "base/file/file_pool.h"
#include "base/testing/temp_folder.h"
#include "platform/win_time.h"

using namespace VuskGameSDK4th::Base::File;

namespace {

bool WaitFor(CFilePool& pool, size_t loaded) {
  for (int i = 0; i < 1000; ++i) {
    if (pool.GetLoadedCount() >= loaded) return true;
    Sleep(10);
  }
  return false;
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

}  // namespace
