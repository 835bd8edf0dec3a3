#include "base/auxiliary/path_functions.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "base/auxiliary/string_functions.h"
#include "base/testing/log_capture.h"
#include "platform/win_shell.h"

namespace aux = VuskGameSDK4th::Base::Auxiliary;
namespace fs = std::filesystem;

namespace {

const std::string kHyou = "\x95\x5C";  // "表": its trail byte is a backslash

// The engine form of a Linux path with ASCII names.
std::string Engine(const fs::path& p) { return aux::SlashToBackslash(p.string()); }

// A fresh folder under the system temporary folder, made current for the test and removed after it.
class TempFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    m_previous = fs::current_path();
    m_root = fs::temp_directory_path() /
             ("aux_path_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(m_root);
    fs::create_directories(m_root);
    fs::current_path(m_root);
  }
  void TearDown() override {
    fs::current_path(m_previous);
    fs::remove_all(m_root);
  }
  fs::path m_root, m_previous;
};

// Sets an environment variable for one scope.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : m_name(name) {
    if (const char* old = std::getenv(name)) m_old = old, m_had = true;
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  ~ScopedEnv() {
    if (m_had)
      setenv(m_name, m_old.c_str(), 1);
    else
      unsetenv(m_name);
  }

 private:
  const char* m_name;
  std::string m_old;
  bool m_had = false;
};

}  // namespace

TEST(PathFunctions, IsAbsolutePath) {
  struct Case {
    std::string path;
    bool absolute;
  } cases[] = {
      {"C:x", true}, {"a/b", false}, {"\\\\srv\\x", true}, {"/", true}, {"\\", true}, {"/home/x", true},
      {"a", false}, {"", false}, {"cfg\\init.ini", false}, {kHyou + "a", false},
  };
  for (const auto& c : cases) EXPECT_EQ(aux::IsAbsolutePath(c.path), c.absolute) << c.path;
}

TEST(PathFunctions, GetParentPath) {
  struct Case {
    std::string path, parent;
  } cases[] = {
      {"C:\\a\\b.txt", "C:\\a"},
      {"C:\\a\\", "C:"},
      {"C:", "C:"},
      {"\\\\srv\\share\\x", "\\\\srv\\share"},
      {"/home/x/game", "\\home\\x"},
      {"/home/x/", "\\home"},
      {"/home", "\\"},  // the root holds the top folders
      {"/", "\\"},
      {"\\", "\\"},
      {"a//b", "a"},
      {"a", "a"},
      {"dir\\" + kHyou, "dir"},
      {"x\\" + kHyou + "\\y", "x\\" + kHyou},
      {kHyou, kHyou},  // the trail byte is not a separator
  };
  for (const auto& c : cases) EXPECT_EQ(aux::GetParentPath(c.path), c.parent) << c.path;
}

TEST(PathFunctions, ParentWalkEndsAtTheRoot) {
  for (std::string start : {"/a/b/c/d.pak", "\\\\srv\\a\\b", "rel\\a\\b", "C:\\a\\b"}) {
    std::string path = start;
    int steps = 0;
    for (std::string parent; (parent = aux::GetParentPath(path)) != path; path = parent) ASSERT_LT(++steps, 10);
    EXPECT_LE(steps, 4) << start;
  }
  EXPECT_EQ(aux::GetParentPath(aux::GetParentPath("/a/b")), "\\");
}

TEST(PathFunctions, SplitFileNameAndDirectory) {
  struct Case {
    std::string path, base, extension, folder, file;
  } cases[] = {
      {"C:\\game\\x.txt", "x", "txt", "C:\\game", "x.txt"},
      {"C:\\x.txt", "x", "txt", "C:", "x.txt"},
      {"/x.txt", "x", "txt", "\\", "x.txt"},
      {"x.txt", "x", "txt", "", "x.txt"},
      {"a/b.c.d", "b.c", "d", "a", "b.c.d"},
      {"dir.d\\file", "file", "", "dir.d", "file"},
      {"a//b/", "", "", "a\\b", ""},
      {"se\\" + kHyou + ".ogg", kHyou, "ogg", "se", kHyou + ".ogg"},
      {"se\\a" + kHyou, "a" + kHyou, "", "se", "a" + kHyou},
  };
  for (const auto& c : cases) {
    std::string base, extension, folder, file;
    aux::SplitFileName(c.path, base, extension);
    aux::SplitDirectory(c.path, folder, file);
    EXPECT_EQ(base, c.base) << c.path;
    EXPECT_EQ(extension, c.extension) << c.path;
    EXPECT_EQ(folder, c.folder) << c.path;
    EXPECT_EQ(file, c.file) << c.path;
  }
}

TEST_F(TempFolder, GetFullPathNormalisesAbsoluteAndResolvesRelative) {
  EXPECT_EQ(aux::GetFullPath(""), "");
  EXPECT_EQ(aux::GetFullPath("/a//b/c"), "\\a\\b\\c");
  std::string here = Engine(fs::current_path());
  EXPECT_EQ(aux::GetFullPath("x/./y/../z"), here + "\\x\\z");
  EXPECT_EQ(aux::GetFullPath("cfg\\init.ini"), here + "\\cfg\\init.ini");
  EXPECT_EQ(aux::GetFullPath("..\\" + m_root.filename().string()), here);
}

TEST_F(TempFolder, GetFullPathIsNotCutAtMaxPath) {
  std::string deep;
  for (int i = 0; i < 30; ++i) deep += "folder_name_" + std::to_string(i) + "\\";
  std::string full = aux::GetFullPath(deep + "file.txt");
  EXPECT_GT(full.size(), 300u);
  EXPECT_EQ(full, Engine(fs::current_path()) + "\\" + deep + "file.txt");
}

TEST_F(TempFolder, DirectoriesAndCurrentFolder) {
  EXPECT_FALSE(aux::CreateOneDirectory(""));
  EXPECT_TRUE(aux::CreateDirectoryTree("a\\b/c\\\\d"));
  EXPECT_TRUE(fs::is_directory(m_root / "a/b/c/d"));
  EXPECT_TRUE(aux::CreateDirectoryTree("a\\b"));  // already there
  std::string absolute = Engine(m_root) + "\\x\\y";
  EXPECT_TRUE(aux::CreateDirectoryTree(absolute));
  EXPECT_TRUE(fs::is_directory(m_root / "x/y"));
  EXPECT_TRUE(aux::CreateOneDirectory(absolute));
  // A Shift-JIS folder name becomes a UTF-8 name on disk.
  EXPECT_TRUE(aux::CreateDirectoryTree("s\\" + kHyou));
  EXPECT_TRUE(fs::is_directory(m_root / "s" / "\xE8\xA1\xA8"));

  EXPECT_TRUE(aux::SetCurrentDir("a\\b"));
  EXPECT_EQ(fs::current_path(), m_root / "a/b");
  EXPECT_FALSE(aux::SetCurrentDir("no\\such\\folder"));
  EXPECT_EQ(fs::current_path(), m_root / "a/b");
}

TEST(PathFunctions, ModulePaths) {
  std::string exe = fs::read_symlink("/proc/self/exe").string();
  EXPECT_EQ(aux::GetModuleFilePath(), Engine(exe));
  EXPECT_EQ(aux::GetModuleDirectory(), Engine(fs::path(exe).parent_path()));
}

TEST(PathFunctions, UserDataDirectoryFollowsXdgThenHome) {
  {
    ScopedEnv xdg("XDG_DATA_HOME", "/tmp/xdg-test/");
    EXPECT_EQ(aux::GetSpecialFolderPath(CSIDL_APPDATA), "\\tmp\\xdg-test");
    EXPECT_EQ(aux::GetUserDataDirectory(""), "\\tmp\\xdg-test\\Brenic");
    EXPECT_EQ(aux::GetUserDataDirectory("Studio\\\\Game"), "\\tmp\\xdg-test\\Studio\\Game");
  }
  ScopedEnv xdg("XDG_DATA_HOME", "relative/is/ignored");
  ScopedEnv home("HOME", "/home/player");
  EXPECT_EQ(aux::GetUserDataDirectory(""), "\\home\\player\\.local\\share\\Brenic");
  EXPECT_EQ(aux::GetSpecialFolderPath(0x0005), "");  // only the application-data folder exists
}

TEST(PathFunctions, UserDataDirectoryRefusesNamesLeavingTheDataFolder) {
  ScopedEnv xdg("XDG_DATA_HOME", "/data");
  struct Case {
    std::string value, result;
  } cases[] = {
      {"..", "\\data\\Brenic"},
      {"a\\..\\..\\etc", "\\data\\Brenic"},
      {"../x", "\\data\\Brenic"},
      {"C:\\Games", "\\data\\Brenic"},
      {"\\etc", "\\data\\Brenic"},
      {"/etc", "\\data\\Brenic"},
      {"a..b", "\\data\\a..b"},
      {"...", "\\data\\..."},
      {"\x83\x51\x81\x5B\x83\x80", "\\data\\\x83\x51\x81\x5B\x83\x80"},
  };
  for (const auto& c : cases) {
    enginetest::LogCapture log;
    EXPECT_EQ(aux::GetUserDataDirectory(c.value), c.result) << c.value;
    EXPECT_EQ(log.Lines().size(), c.result == "\\data\\Brenic" ? 1u : 0u) << c.value;
  }
}

TEST(PathFunctions, UserDataDirectoryReadsTheConnectedSource) {
  ScopedEnv xdg("XDG_DATA_HOME", "/data");
  EXPECT_EQ(aux::GetUserDataDirectory(), "\\data\\Brenic");
  aux::SetUserDataDirectorySource([] { return std::string("Saves"); });
  EXPECT_EQ(aux::GetUserDataDirectory(), "\\data\\Saves");
  aux::SetUserDataDirectorySource({});
  EXPECT_EQ(aux::GetUserDataDirectory(), "\\data\\Brenic");
}
