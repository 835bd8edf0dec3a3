#include "game/program.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "base/auxiliary/debug_print.h"
#include "base/testing/temp_folder.h"
#include "base/thread/mutex.h"
#include "base/thread/thread_manager.h"
#include "base/timer/interval_timer.h"

namespace {

namespace fs = std::filesystem;
using namespace VuskGameSDK4th::Base;

// ctest runs every test of this program in a process of its own, side by side with the others. Each process
// keeps its cross-process names (the single-instance guard named after the program, the game's own mutex,
// shared memory) in a set of its own, which the games it starts inherit; so one test's game is never taken
// for another's already running.
const bool g_namesOfItsOwn = [] {
  setenv("ENGINE_SHM_NAMESPACE", ("game-test-" + std::to_string(getpid())).c_str(), 0);
  return true;
}();

fs::path MakeGameFolder(const std::string& name, const std::string& appName) {
  fs::path dir = fs::temp_directory_path() / (name + "_" + enginetest::RunTag());
  fs::remove_all(dir);
  fs::create_directories(dir / "cfg");
  std::ofstream(dir / "cfg" / "init.ini", std::ios::binary)
      << "// test game\r\nAppName\t" << appName + enginetest::RunTag()
      << "\r\nUserDataDirectory\tSaveData\r\nWindowWidth\t640\r\nWindowHeight\t480\r\n";
  return dir;
}

using enginetest::ReadFileBytes;

// The child ends itself when the sequence hangs, so a hang fails the test instead of stalling it.
void StartWatchdog() {
  std::thread([] {
    std::this_thread::sleep_for(std::chrono::seconds(10));
    std::_Exit(3);
  }).detach();
}

TEST(Program, FailedApplicationStartStopsEveryThreadAndEnds) {
  fs::path dir = MakeGameFolder("program_test_failed_start", "ProgramTestFailedStart");
  // What a crash during a save left behind: removed at the next start.
  fs::create_directories(dir / "data" / "SaveData");
  std::ofstream(dir / "data" / "SaveData" / "save01.dat.tmp") << std::string(1000, 's');
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        StartWatchdog();
        setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
        fs::current_path(dir);
        // An engine thread that only a stop of all threads ends, as an application object's timer is.
        static std::unique_ptr<Timer::CIntervalTimer> timer;
        int code = RunProgram([] {
          timer = std::make_unique<Timer::CIntervalTimer>();
          return false;
        });
        std::exit(code);
      },
      ::testing::ExitedWithCode(1), "WindowWidth");
  std::string log = ReadFileBytes(dir / "data" / "SaveData" / "log.txt");
  EXPECT_EQ(log.rfind("### --------------", 0), 0u) << log;
  EXPECT_NE(log.find(" ---------end of process "), std::string::npos) << log;
  EXPECT_EQ(log.substr(log.size() - 4), "\r\n\r\n") << "the run ends with an empty line";
  EXPECT_FALSE(fs::exists(dir / "data" / "SaveData" / "save01.dat.tmp"));
  fs::remove_all(dir);
}

TEST(Program, SecondInstanceOfTheGameWritesNothing) {
  fs::path dir = MakeGameFolder("program_test_second_instance", "ProgramTestSecondInstance");
  // The death-test child runs this test again from the top, so only the parent's result is checked.
  Thread::CMutex running;
  const int created = running.Create(("ProgramTestSecondInstance" + enginetest::RunTag()).c_str());
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        StartWatchdog();
        setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
        fs::current_path(dir);
        std::exit(RunProgram([] { return true; }));
      },
      // The one line that tells whoever started it why nothing happened.
      ::testing::ExitedWithCode(0), reinterpret_cast<const char*>(u8"^[^\n]*もう一つのコピーが動いています[^\n]*\n$"));
  EXPECT_EQ(created, Thread::CMutex::kCreated);
  EXPECT_FALSE(fs::exists(dir / "data" / "SaveData" / "log.txt"));
  fs::remove_all(dir);
}

// Text written to standard error is UTF-8 whatever this file's execution character set.
std::string Utf8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

// What a player meets when the program cannot start as it should: each case gets a message (standard
// error here, a message box on a display) and, where the program cannot run, exit code 1, with nothing
// written to the data folder. The paths in the messages are written as the system writes them.
TEST(Program, StartProblemsAreReportedNotSwallowed) {
  struct Case {
    const char* name;
    std::string iniText;  // "-" leaves the file out
    const char* environment;  // what to break: "runtime" (the lock folder) or "data" (the data folder)
    int exitCode;
    std::string message;
  };
  const std::string good = "AppName\tProgramTestStart" + enginetest::RunTag() +
                           "\r\nUserDataDirectory\tSaveData\r\nWindowWidth\t640\r\nWindowHeight\t480\r\n";
  const Case cases[] = {
      {"missing", "-", "", 1, Utf8(u8"init\\.ini を読み込めませんでした。[^\n]*\n\\(探した場所: /[^\n]*/cfg/init\\.ini\\)")},
      // Read, but of no use: told as such, not as a file that could not be read.
      {"empty", "", "", 1, Utf8(u8"init\\.ini にゲームの設定 [^\n]*がありません。[^\n]*\n\\(読んだファイル: /[^\n]*/cfg/init\\.ini\\)")},
      {"garbage", std::string("\x01\x02\xFF garbage \x7F\r\n"), "", 1,
       Utf8(u8"init\\.ini にゲームの設定 [^\n]*がありません。[^\n]*\n\\(読んだファイル: /[^\n]*/cfg/init\\.ini\\)")},
      {"no window size", "AppName\tProgramTestStart\r\nUserDataDirectory\tSaveData\r\n", "", 1, "WindowWidth"},
      {"zero window size", "AppName\tX\r\nWindowWidth\t0\r\nWindowHeight\t480\r\n", "", 1, "WindowWidth"},
      // Larger than any screen the platform can make: refused at once, not retried frame after frame.
      {"huge window width", "AppName\tX\r\nWindowWidth\t100000\r\nWindowHeight\t480\r\n", "", 1, "WindowWidth"},
      {"huge window height", "AppName\tX\r\nWindowWidth\t640\r\nWindowHeight\t8193\r\n", "", 1, "WindowWidth"},
      {"unusable lock folder", good, "runtime", 1, Utf8(u8"ロックを作れません")},
      {"unwritable data folder", good, "data", 0, Utf8(u8"データフォルダに書き込めません: /[^\n\\]*/SaveData\n")},
      {"log not a file", good, "log", 0, Utf8(u8"(^|\n)/[^\n\\]*/SaveData/log\\.txt がふつうのファイルではない")},
  };
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::path dir = fs::temp_directory_path() / ("program_test_start_" + enginetest::RunTag());
    fs::remove_all(dir);
    fs::create_directories(dir / "cfg");
    if (c.iniText != "-") std::ofstream(dir / "cfg" / "init.ini", std::ios::binary) << c.iniText;
    const std::string environment = c.environment;
    EXPECT_EXIT(
        {
          StartWatchdog();
          setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
          if (environment == "data") std::ofstream(dir / "data") << "a file where the folder goes";
          if (environment == "log") fs::create_directories(dir / "data" / "SaveData" / "log.txt");
          if (environment == "runtime") {
            std::ofstream(dir / "named-mutex") << "a file where the lock folder goes";
            fs::permissions(dir, fs::perms::owner_all);  // a private runtime folder, so it is used
            setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
          }
          fs::current_path(dir);
          std::exit(RunProgram([] { return true; }));  // an application that starts and ends at once
        },
        ::testing::ExitedWithCode(c.exitCode), c.message);
    if (c.exitCode != 0) {
      EXPECT_FALSE(fs::exists(dir / "data")) << "nothing is written when the program cannot run";
    }
    fs::remove_all(dir);
  }
}

// With the debug window on ("DebugMode" 1) and the debug output copied to standard error, each line
// reaches standard error once.
TEST(Program, DebugLinesReachStandardErrorOnce) {
  fs::path dir = MakeGameFolder("program_test_debug_stderr", "ProgramTestDebugStderr");
  std::ofstream(dir / "cfg" / "init.ini", std::ios::binary | std::ios::app) << "DebugMode\t1\r\n";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        StartWatchdog();
        setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
        setenv("ENGINE_DEBUG_STDERR", "1", 1);
        if (!std::freopen((dir / "stderr.txt").c_str(), "w", stderr)) std::_Exit(5);
        fs::current_path(dir);
        std::exit(RunProgram([] {
          Auxiliary::DebugPrint("a line of the game");
          // As an application that ends stops every engine thread (the debug window's among them).
          Thread::CThreadManager::GetInstance()->StopAll();
          return true;
        }));
      },
      ::testing::ExitedWithCode(0), "");
  const std::string err = ReadFileBytes(dir / "stderr.txt");
  size_t count = 0;
  for (size_t at = err.find("a line of the game"); at != std::string::npos; at = err.find("a line of the game", at + 1))
    ++count;
  EXPECT_EQ(count, 1u) << err;
  fs::remove_all(dir);
}

TEST(Program, WithoutItsFontsStopsNamingThePackageBeforeTheApplicationStarts) {
  fs::path dir = MakeGameFolder("program_test_no_fonts", "ProgramTestNoFonts");
  std::ofstream(dir / "empty-fonts.conf") << "<?xml version=\"1.0\"?>\n<fontconfig></fontconfig>\n";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        StartWatchdog();
        setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
        setenv("FONTCONFIG_FILE", (dir / "empty-fonts.conf").c_str(), 1);
        setenv("ENGINE_MESSAGEBOX_ANSWER", "ok", 1);
        fs::current_path(dir);
        std::exit(RunProgram([] { std::_Exit(4); return true; }));
      },
      ::testing::ExitedWithCode(1), "");
  const std::string log = ReadFileBytes(dir / "data" / "SaveData" / "log.txt");
  EXPECT_NE(log.find("fonts-ipafont-gothic"), std::string::npos) << log;
  EXPECT_NE(log.find(" ---------end of process "), std::string::npos) << log;
  fs::remove_all(dir);
}

}  // namespace
