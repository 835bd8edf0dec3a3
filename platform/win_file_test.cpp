#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/path_translation.h"
#include "platform/profile.h"
#include "platform/testing/temp_folder.h"
#include "platform/win_file.h"

namespace fs = std::filesystem;

namespace {

class TempFolder : public platformtest::TempFolderTest {
 protected:
  TempFolder() : TempFolderTest("winfile") {}
  // An engine path below the folder, with backslashes.
  std::string Engine(const std::string& relative) {
    std::string p = m_root + "\\" + relative;
    for (char& c : p)
      if (c == '/') c = '\\';
    return p;
  }
};

using PathTranslation = TempFolder;
using FileCalls = TempFolder;

TEST_F(PathTranslation, MatchesEachComponentIgnoringCase) {
  Write("se/click.ogg", "x");
  Write("Bgm/01.OGG", "y");
  struct Case {
    std::string request, expected;
  } cases[] = {
      {"SE\\Click.OGG", "se/click.ogg"},
      {"se\\\\click.ogg", "se/click.ogg"},  // doubled separators collapse
      {"bgm/01.ogg", "Bgm/01.OGG"},
      {"se\\missing.ogg", "se/missing.ogg"},       // a missing leaf keeps its name under the real folder
      {"SE\\New\\Deep.txt", "se/New/Deep.txt"},  // nothing below a missing folder is looked for
      {"se\\.\\click.ogg", "se/./click.ogg"},    // dot parts are kept as written
      {"se\\..\\BGM\\01.ogg", "se/../Bgm/01.OGG"},
      {"se\\..\\Bgm\\01.OGG\\", "se/../Bgm/01.OGG"},  // named exactly, with a trailing separator
  };
  for (const auto& c : cases)
    EXPECT_EQ(platform::TranslatePath(Engine(c.request)), m_root + "/" + c.expected) << c.request;
}

TEST_F(PathTranslation, ShiftJisNamesBecomeUtf8) {
  // "表" is 0x95 0x5C in Shift-JIS: its second byte is a backslash and must not split the name.
  Write("\xE8\xA1\xA8/a.txt", "x");
  EXPECT_EQ(platform::TranslatePath(Engine("\x95\x5C\\A.TXT")), m_root + "/\xE8\xA1\xA8/a.txt");
}

TEST_F(PathTranslation, SeesFolderChangesAndRefusesDriveLetters) {
  Write("data/One.txt", "1");
  EXPECT_EQ(platform::TranslatePath(Engine("DATA\\one.txt")), m_root + "/data/One.txt");
  // Renamed behind the engine's back: the folder's new modification time drops the cached listing.
  fs::rename(fs::path(m_root) / "data/One.txt", fs::path(m_root) / "data/ONE.TXT");
  EXPECT_EQ(platform::TranslatePath(Engine("DATA\\one.txt")), m_root + "/data/ONE.TXT");
  EXPECT_EQ(platform::TranslatePath("C:\\game\\x.txt"), "");
  EXPECT_EQ(platform::TranslatePath("d:x.txt"), "");
}

TEST_F(FileCalls, CreateWriteSeekRead) {
  HANDLE h = CreateFileA(Engine("Out.bin").c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD n = 0;
  EXPECT_TRUE(WriteFile(h, "hello", 5, &n, nullptr));
  EXPECT_EQ(n, 5u);
  EXPECT_EQ(GetFileSize(h, nullptr), 5u);
  EXPECT_EQ(SetFilePointer(h, -2, nullptr, FILE_END), 3u);
  char buf[8] = {};
  EXPECT_TRUE(ReadFile(h, buf, 8, &n, nullptr));
  EXPECT_EQ(std::string(buf, n), "lo");
  EXPECT_TRUE(ReadFile(h, buf, 8, &n, nullptr));  // at the end: success with nothing read
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(SetFilePointer(h, -10, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(GetLastError(), ERROR_NEGATIVE_SEEK);
  EXPECT_EQ(SetFilePointer(h, 0, nullptr, FILE_CURRENT), 5u);
  EXPECT_TRUE(CloseHandle(h));

  // OPEN_ALWAYS keeps the contents; the created name is found again in another letter case.
  h = CreateFileA(Engine("OUT.BIN").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                  FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetFileSize(h, nullptr), 5u);
  CloseHandle(h);
}

TEST_F(FileCalls, FailuresAreReported) {
  Write("dir/file", "x");
  EXPECT_EQ(CreateFileA(Engine("none").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(CreateFileA(Engine("dir").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr),
            INVALID_HANDLE_VALUE);  // a folder is not a file
  platform::InjectFailure("ReadFile", 1);
  HANDLE h = CreateFileA(Engine("dir/file").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  char c;
  DWORD n = 7;
  EXPECT_FALSE(ReadFile(h, &c, 1, &n, nullptr));
  EXPECT_EQ(n, 0u);
  EXPECT_TRUE(ReadFile(h, &c, 1, &n, nullptr));
  EXPECT_EQ(n, 1u);
  CloseHandle(h);
  EXPECT_FALSE(CloseHandle(INVALID_HANDLE_VALUE));
}

TEST_F(FileCalls, FindDeleteAndMove) {
  Write("Save/a.sav", "old");
  Write("Save/b.tmp", "new");
  // Written at 10^9 seconds after 1970 and 123456789 nanoseconds: 10^9 + 11644473600 seconds after 1601.
  const struct timespec times[2] = {{1000000000, 123456789}, {1000000000, 123456789}};
  ASSERT_EQ(utimensat(AT_FDCWD, (fs::path(m_root) / "Save/a.sav").c_str(), times, 0), 0);
  WIN32_FIND_DATAA data;
  HANDLE f = FindFirstFileA(Engine("save\\A.SAV").c_str(), &data);
  ASSERT_NE(f, INVALID_HANDLE_VALUE);
  EXPECT_STREQ(data.cFileName, "a.sav");
  EXPECT_EQ(data.nFileSizeLow, 3u);
  EXPECT_EQ((static_cast<uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime,
            126444736001234567ull);
  EXPECT_TRUE(FindClose(f));
  EXPECT_EQ(FindFirstFileA(Engine("save\\c.sav").c_str(), &data), INVALID_HANDLE_VALUE);

  // MoveFileA never replaces; MoveFileExA with REPLACE_EXISTING does.
  EXPECT_FALSE(MoveFileA(Engine("save\\b.tmp").c_str(), Engine("save\\a.sav").c_str()));
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  EXPECT_EQ(Read("Save/a.sav"), "old");
  EXPECT_TRUE(MoveFileExA(Engine("save\\b.tmp").c_str(), Engine("save\\a.sav").c_str(), MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(Read("Save/a.sav"), "new");
  EXPECT_FALSE(fs::exists(fs::path(m_root) / "Save/b.tmp"));
  EXPECT_TRUE(MoveFileA(Engine("save\\a.sav").c_str(), Engine("save\\c.sav").c_str()));
  EXPECT_EQ(Read("Save/c.sav"), "new");

  EXPECT_TRUE(DeleteFileA(Engine("SAVE\\C.SAV").c_str()));
  EXPECT_FALSE(fs::exists(fs::path(m_root) / "Save/c.sav"));
  EXPECT_FALSE(DeleteFileA(Engine("save\\c.sav").c_str()));
  EXPECT_FALSE(DeleteFileA(Engine("save").c_str()));  // folders are not deleted by this call
}

}  // namespace
