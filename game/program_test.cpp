#include "game/program.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include "base/testing/temp_folder.h"
#include "base/thread/mutex.h"
#include "base/timer/interval_timer.h"

namespace {

namespace fs = std::filesystem;
using namespace VuskGameSDK4th::Base;

fs::path MakeGameFolder(const std::string& name, const std::string& appName) {
  fs::path dir = fs::temp_directory_path() / (name + "_" + enginetest::RunTag());
  fs::remove_all(dir);
  fs::create_directories(dir / "cfg");
  std::ofstream(dir / "cfg" / "init.ini", std::ios::binary)
      << "// test game\r\nAppName\t" << appName + enginetest::RunTag() << "\r\nUserDataDirectory\tSaveData\r\n";
  return dir;
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The child ends itself when the sequence hangs, so a hang fails the test instead of stalling it.
void StartWatchdog() {
  std::thread([] {
    std::this_thread::sleep_for(std::chrono::seconds(10));
    std::_Exit(3);
  }).detach();
}

TEST(Program, FailedApplicationStartStopsEveryThreadAndEnds) {
  fs::path dir = MakeGameFolder("program_test_failed_start", "ProgramTestFailedStart");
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
      ::testing::ExitedWithCode(0), "");
  std::string log = ReadFile(dir / "data" / "SaveData" / "log.txt");
  EXPECT_EQ(log.rfind("### --------------", 0), 0u) << log;
  EXPECT_NE(log.find(" ---------end of process "), std::string::npos) << log;
  EXPECT_EQ(log.substr(log.size() - 4), "\r\n\r\n") << "the run ends with an empty line";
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
      ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(created, Thread::CMutex::kCreated);
  EXPECT_FALSE(fs::exists(dir / "data" / "SaveData" / "log.txt"));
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
  const std::string log = ReadFile(dir / "data" / "SaveData" / "log.txt");
  EXPECT_NE(log.find("fonts-ipafont-gothic"), std::string::npos) << log;
  EXPECT_NE(log.find(" ---------end of process "), std::string::npos) << log;
  fs::remove_all(dir);
}

}  // namespace
