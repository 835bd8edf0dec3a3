#include "platform/testing/test_process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "platform/testing/wait_for.h"

namespace {

// A helper whose test is killed (as a test run kills one over its time) ends with it, even one that never
// reads what its test sends and so never sees the pipe close.
int SleepForever(const std::string&) {
  platform::testing::HelperSend(std::to_string(getpid()));
  for (;;) pause();
}
[[maybe_unused]] const bool g_sleepForever = platform::testing::RunHelperIfRequested("sleep-forever", &SleepForever);

// Stands for the test: starts the sleeper and passes its process id on.
int StartSleeper(const std::string&) {
  platform::testing::HelperProcess sleeper("sleep-forever", "");
  std::string line;
  if (!sleeper.Receive(&line)) return 1;
  platform::testing::HelperSend(line);
  for (;;) pause();
}
[[maybe_unused]] const bool g_startSleeper = platform::testing::RunHelperIfRequested("start-sleeper", &StartSleeper);

// Whether process `pid` exists and has not ended (an ended one nobody has waited for yet is a zombie).
bool Running(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  if (!std::getline(stat, text)) return false;
  const size_t name = text.rfind(')');
  return name != std::string::npos && name + 2 < text.size() && text[name + 2] != 'Z';
}

TEST(HelperProcess, EndsWithTheTestThatStartedIt) {
  pid_t sleeper = 0;
  {
    platform::testing::HelperProcess test("start-sleeper", "");
    std::string line;
    ASSERT_TRUE(test.Receive(&line));
    sleeper = static_cast<pid_t>(std::stol(line));
    ASSERT_TRUE(Running(sleeper));
    test.Kill();
  }
  const bool ended = platform::testing::WaitFor([&] { return !Running(sleeper); });
  if (!ended) kill(sleeper, SIGKILL);
  EXPECT_TRUE(ended) << "the helper outlived the test that started it";
}

}  // namespace
