#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <random>
#include <string>
#include <thread>

#include "base/file/file_mapping.h"
#include "base/testing/log_capture.h"
#include "platform/testing/test_process.h"
#include "platform/win_time.h"

using VuskGameSDK4th::Base::File::CFileMapping;

namespace {

// Helper: maps the memory named by the argument, writes into it, and holds the mapping (and its mutex)
// until told to let go ("release") or to leave without letting go ("quit").
int HoldMapping(const std::string& name) {
  CFileMapping mapping;
  if (!mapping.Create(name.c_str(), 544)) return 1;
  auto* view = static_cast<char*>(mapping.Map());
  if (view == nullptr) return 2;
  std::string seen = view;
  std::strcpy(view + 100, "from helper");
  platform::testing::HelperSend("held " + seen);
  std::string line;
  platform::testing::HelperReceive(&line);
  if (line == "release") mapping.Unmap();
  platform::testing::HelperSend("done");
  platform::testing::HelperReceive(&line);
  return 0;
}
[[maybe_unused]] const bool g_holdMappingHelper =
    platform::testing::RunHelperIfRequested("hold-mapping", &HoldMapping);

std::string UniqueName() {
  std::random_device random;
  return "MappingTest" + std::to_string(random()) + "_" + std::to_string(random());
}

TEST(FileMapping, TwoProcessesShareItAndTheMutexExcludes) {
  const std::string name = UniqueName();
  CFileMapping mine;
  ASSERT_TRUE(mine.Create(name.c_str(), 544));
  auto* view = static_cast<char*>(mine.Map());
  ASSERT_NE(view, nullptr);
  std::strcpy(view, "from test");
  mine.Unmap();

  platform::testing::HelperProcess helper("hold-mapping", name);
  ASSERT_TRUE(helper.Started());
  std::string line;
  ASSERT_TRUE(helper.Receive(&line));
  EXPECT_EQ(line, "held from test");

  // The helper holds the mutex: our Map waits until it lets go.
  std::atomic<bool> mapped{false};
  char* seen = nullptr;
  std::thread waiter([&] {
    seen = static_cast<char*>(mine.Map());
    mapped = true;
  });
  Sleep(300);
  EXPECT_FALSE(mapped.load());
  helper.Send("release");
  waiter.join();
  ASSERT_TRUE(mapped.load());
  ASSERT_NE(seen, nullptr);
  EXPECT_STREQ(seen + 100, "from helper");
  mine.Unmap();
  ASSERT_TRUE(helper.Receive(&line));
  helper.Send("bye");
  EXPECT_EQ(helper.Wait(), 0);
}

TEST(FileMapping, HolderThatNeverLetsGoTimesOut) {
  const std::string name = UniqueName();
  platform::testing::HelperProcess helper("hold-mapping", name);
  std::string line;
  ASSERT_TRUE(helper.Receive(&line));
  CFileMapping mine;
  ASSERT_TRUE(mine.Create(name.c_str(), 544));
  enginetest::LogCapture log;
  EXPECT_EQ(mine.Map(), nullptr);
  EXPECT_EQ(log.Lines().size(), 1u);
  helper.Send("quit");
  ASSERT_TRUE(helper.Receive(&line));
  helper.Send("bye");
  helper.Wait();
  // Once the holder has gone, the mutex is free again.
  EXPECT_NE(mine.Map(), nullptr);
  mine.Close();
  EXPECT_EQ(mine.Map(), nullptr);  // no mapping any more
}

}  // namespace
