#include "platform/win_process.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/win_sync.h"

namespace fs = std::filesystem;

TEST(WinProcess, PathsConvertWithoutSplittingDoubleByteCharacters) {
  // "表" is 0x95 0x5C in Shift-JIS: the 0x5C is its trail byte, not a separator.
  EXPECT_EQ(platform::EnginePathToHost("\\a\\\x95\x5C\\b"), "/a/\xE8\xA1\xA8/b");
  EXPECT_EQ(platform::HostPathToEngine("/a/\xE8\xA1\xA8/b"), "\\a\\\x95\x5C\\b");
}

TEST(WinProcess, CommandLineQuotesTheProgramAndArgumentsWithBlanks) {
  std::string line = GetCommandLineA();
  ASSERT_FALSE(line.empty());
  EXPECT_EQ(line[0], '"');
  EXPECT_EQ(GetCommandLineA(), GetCommandLineA());  // built once
  EXPECT_EQ(platform::JoinCommandLine({"/opt/my game/run", "SCRIPT_TOOL_EXECUTE", "a b", "c\td", "", "\xE8\xA1\xA8"}),
            "\"/opt/my game/run\" SCRIPT_TOOL_EXECUTE \"a b\" \"c\td\" \"\" \x95\x5C");
}

TEST(WinProcess, GetFullPathNameSizeRulesAndFilePart) {
  char buffer[64];
  LPSTR filePart = nullptr;
  DWORD n = GetFullPathNameA("/a/b/../c//d.txt", sizeof buffer, buffer, &filePart);
  EXPECT_EQ(std::string(buffer), "\\a\\c\\d.txt");
  EXPECT_EQ(n, 10u);
  ASSERT_NE(filePart, nullptr);
  EXPECT_STREQ(filePart, "d.txt");
  EXPECT_EQ(GetFullPathNameA("/a/b/", sizeof buffer, buffer, &filePart), 5u);
  EXPECT_STREQ(buffer, "\\a\\b\\");
  EXPECT_EQ(filePart, nullptr);
  EXPECT_EQ(GetFullPathNameA("/../..", sizeof buffer, buffer, nullptr), 1u);  // the root's parent is the root
  EXPECT_STREQ(buffer, "\\");
  std::memset(buffer, 'x', sizeof buffer);
  EXPECT_EQ(GetFullPathNameA("/abc", 4, buffer, nullptr), 5u);  // size needed with the terminator
  EXPECT_EQ(buffer[0], 'x');
  EXPECT_EQ(GetFullPathNameA("", sizeof buffer, buffer, nullptr), 0u);
}

TEST(WinProcess, FoldersAndLastError) {
  fs::path root = fs::temp_directory_path() / ("win_process_" + std::to_string(getpid()));
  fs::remove_all(root);
  std::string engine = platform::HostPathToEngine(root.string());
  EXPECT_TRUE(CreateDirectoryA(engine.c_str(), nullptr));
  EXPECT_FALSE(CreateDirectoryA(engine.c_str(), nullptr));
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  EXPECT_FALSE(CreateDirectoryA((engine + "\\missing\\child").c_str(), nullptr));
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);

  fs::path previous = fs::current_path();
  ASSERT_TRUE(SetCurrentDirectoryA(engine.c_str()));
  char buffer[4096];
  DWORD n = GetCurrentDirectoryA(sizeof buffer, buffer);
  EXPECT_EQ(std::string(buffer, n), engine);
  EXPECT_EQ(GetCurrentDirectoryA(2, buffer), engine.size() + 1);
  fs::current_path(previous);
  fs::remove_all(root);

  char module[4];
  EXPECT_EQ(GetModuleFileNameA(nullptr, module, sizeof module), 4u);  // cut, terminated
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(std::strlen(module), 3u);
}

TEST(WinProcess, AProcessHandleIsSignalledOnceTheProcessHasEnded) {
  // A child that ends at once; until it is collected it keeps its id, as an exited process whose parent has
  // not asked yet does.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) _exit(0);
  int status = 0;
  ASSERT_EQ(waitid(P_PID, static_cast<id_t>(child), nullptr, WEXITED | WNOWAIT), 0) << "ended, not collected";

  HANDLE self = OpenProcess(SYNCHRONIZE, FALSE, GetCurrentProcessId());
  ASSERT_NE(self, nullptr);
  EXPECT_EQ(WaitForSingleObject(self, 0), WAIT_TIMEOUT) << "this process runs";
  EXPECT_EQ(WaitForSingleObject(self, 30), WAIT_TIMEOUT);
  EXPECT_TRUE(CloseHandle(self));

  EXPECT_EQ(OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(child)), nullptr)
      << "an exited child, not yet collected, no longer runs";
  ASSERT_EQ(waitpid(child, &status, 0), child);
  SetLastError(0);
  EXPECT_EQ(OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(child)), nullptr) << "a collected child is gone";
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(OpenProcess(SYNCHRONIZE | 1, FALSE, GetCurrentProcessId()), nullptr) << "only waiting is offered";
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
}

// A process's start time names it beside its id: this process keeps its own, a running child has one no
// earlier, and an exited child, collected or not, has none.
TEST(WinProcess, AProcessStartTimeNamesThatProcessWhileItRuns) {
  const uint64_t self = platform::ProcessStartTime(GetCurrentProcessId());
  EXPECT_NE(self, 0u);
  EXPECT_EQ(platform::ProcessStartTime(GetCurrentProcessId()), self);
  EXPECT_EQ(platform::ProcessStartTime(0), 0u);

  int gate[2];
  ASSERT_EQ(pipe(gate), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    char c;
    close(gate[1]);
    _exit(read(gate[0], &c, 1) < 0 ? 1 : 0);  // runs until the test lets it end
  }
  close(gate[0]);
  const uint64_t started = platform::ProcessStartTime(static_cast<DWORD>(child));
  EXPECT_NE(started, 0u) << "a running child";
  EXPECT_GE(started, self) << "started after this process";
  close(gate[1]);
  ASSERT_EQ(waitid(P_PID, static_cast<id_t>(child), nullptr, WEXITED | WNOWAIT), 0);
  EXPECT_EQ(platform::ProcessStartTime(static_cast<DWORD>(child)), 0u) << "an exited child, not yet collected";
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_EQ(platform::ProcessStartTime(static_cast<DWORD>(child)), 0u) << "a collected child";
}
