#include "base/appframe/single_app.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "base/auxiliary/string_functions.h"
#include "base/thread/mutex.h"
#include "platform/profile.h"
#include "platform/testing/test_process.h"
#include "platform/win_process.h"

using VuskGameSDK4th::Base::AppFrame::CSingleApp;
using VuskGameSDK4th::Base::Auxiliary::BackslashToSlash;
using VuskGameSDK4th::Base::Auxiliary::StringToUpper;
using VuskGameSDK4th::Base::Thread::CMutex;
using platform::testing::HelperProcess;

namespace {

// Helper process: a second start of this same program file.
int SecondInstance(const std::string&) {
  CSingleApp app;
  platform::testing::HelperSend(app.IsFirstInstance() ? "first" : "second");
  return 0;
}
[[maybe_unused]] const bool g_secondInstanceHelper =
    platform::testing::RunHelperIfRequested("second-instance", &SecondInstance);

std::string AskAnotherInstance() {
  HelperProcess other("second-instance", "");
  std::string answer;
  if (!other.Started() || !other.Receive(&answer)) return "no answer";
  return answer;
}

// Create on a thread of its own: the guard's thread owns the mutex, and Close releases what it owns.
int CreateElsewhere(const std::string& name) {
  int result = -1;
  std::thread([&] {
    CMutex probe;
    result = probe.Create(name.c_str());
  }).join();
  return result;
}

}  // namespace

// The only test that makes a guard for this program, so test processes running in parallel never meet.
TEST(CSingleAppTest, SecondStartOfTheSameProgramIsNotTheFirstInstance) {
  char path[MAX_PATH] = {};
  ASSERT_GT(GetModuleFileNameA(nullptr, path, MAX_PATH), 0u);
  const std::string slashed = BackslashToSlash(path);
  const std::string name = StringToUpper(slashed);
  ASSERT_NE(slashed, name) << "the test program's path should hold lower-case letters";

  {
    CSingleApp app;
    EXPECT_TRUE(app.IsFirstInstance());
    EXPECT_EQ(AskAnotherInstance(), "second");
    EXPECT_EQ(CreateElsewhere(name), CMutex::kAlreadyExists) << "named by the upper-cased path with '/'";
    EXPECT_EQ(CreateElsewhere(slashed), CMutex::kCreated);
    // A copy of the program in another folder has another name.
    const size_t folderEnd = name.rfind('/');
    EXPECT_EQ(CreateElsewhere(name.substr(0, folderEnd) + "/COPY" + name.substr(folderEnd)), CMutex::kCreated);
  }
  EXPECT_EQ(AskAnotherInstance(), "first") << "the guard's end frees the name";

  platform::InjectFailure("CreateMutexA", 1);
  CSingleApp unguarded;
  platform::ClearFailures();
  EXPECT_TRUE(unguarded.IsFirstInstance());
}
