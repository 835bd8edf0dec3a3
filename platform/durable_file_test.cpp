#include "platform/durable_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/profile.h"
#include "platform/testing/temp_folder.h"

namespace fs = std::filesystem;

namespace {

class DurableFile : public platformtest::TempFolderTest {
 protected:
  DurableFile() : TempFolderTest("durable") {}
  std::string Engine(const std::string& relative) { return m_root + "\\" + relative; }
  std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(m_root)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(DurableFile, ReplacesWholeAndLeavesNoTemporaryFile) {
  Write("save.dat", std::string(5000, 'o'));
  const std::string bytes = "new contents";
  ASSERT_TRUE(platform::ReplaceFileDurably(Engine("save.dat"), bytes.data(), bytes.size()));
  EXPECT_EQ(Read("save.dat"), bytes);
  ASSERT_TRUE(platform::ReplaceFileDurably(Engine("empty.dat"), nullptr, 0));
  EXPECT_EQ(Read("empty.dat"), "");
  // A named temporary file is used instead of "<name>.tmp" and gone afterwards too.
  ASSERT_TRUE(platform::ReplaceFileDurably(Engine("log.txt"), "abc", 3, Engine("backup_log.txt")));
  EXPECT_EQ(Read("log.txt"), "abc");
  EXPECT_EQ(Names(), (std::vector<std::string>{"empty.dat", "log.txt", "save.dat"}));
  // An existing file of another letter case is the one replaced (readers find it the same way).
  ASSERT_TRUE(platform::ReplaceFileDurably(Engine("SAVE.DAT"), "x", 1));
  EXPECT_EQ(Read("save.dat"), "x");
}

TEST_F(DurableFile, AnyFailingStepKeepsTheOldFileAndRemovesTheTemporaryOne) {
  for (const char* point : {"CreateFileA", "WriteFile", "FlushFileBuffers", "MoveFileExA"}) {
    Write("save.dat", "old");
    platform::InjectFailure(point, 1);
    EXPECT_FALSE(platform::ReplaceFileDurably(Engine("save.dat"), "new", 3)) << point;
    platform::ClearFailures();
    EXPECT_EQ(Read("save.dat"), "old") << point;
    EXPECT_EQ(Names(), std::vector<std::string>{"save.dat"}) << point;
  }
  // A missing folder is a failure, not a crash or a stray file.
  EXPECT_FALSE(platform::ReplaceFileDurably(Engine("missing\\save.dat"), "new", 3));
  EXPECT_FALSE(platform::ReplaceFileDurably("", "new", 3));
}

TEST_F(DurableFile, StaleTemporaryFilesAreRemovedAndNothingElse) {
  Write("save01.dat.tmp", std::string(4096, 's'));  // a save cut short by a crash
  Write("info.txt.TMP", "x");
  Write("save/slot.dat.tmp", "deeper");
  Write("save01.dat", "kept");
  Write("tmp", "kept");
  Write("notes.tmp.txt", "kept");
  fs::create_directories(fs::path(m_root) / "folder.tmp");
  fs::create_symlink(fs::path(m_root) / "save01.dat", fs::path(m_root) / "link.tmp");
  EXPECT_EQ(platform::RemoveStaleTemporaryFiles(m_root), 3);
  EXPECT_EQ(Names(), (std::vector<std::string>{"folder.tmp", "link.tmp", "notes.tmp.txt", "save", "save01.dat",
                                               "tmp"}));
  EXPECT_FALSE(fs::exists(fs::path(m_root) / "save" / "slot.dat.tmp"));
  EXPECT_EQ(Read("save01.dat"), "kept");
  EXPECT_EQ(platform::RemoveStaleTemporaryFiles(Engine("missing")), 0);

  // The caller hears of each one by its engine path first; one it puts back is left to it, and counted.
  Write("save/slot.bmp.old.tmp", "picture");
  Write("other.tmp", "x");
  std::vector<std::string> seen;
  const auto putBack = [&](const std::string& path) {
    seen.push_back(path);
    if (path != Engine("save\\slot.bmp.old.tmp")) return false;
    fs::rename(fs::path(m_root) / "save/slot.bmp.old.tmp", fs::path(m_root) / "save/slot.bmp");
    return true;
  };
  EXPECT_EQ(platform::RemoveStaleTemporaryFiles(m_root, putBack), 2);
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(seen, (std::vector<std::string>{Engine("other.tmp"), Engine("save\\slot.bmp.old.tmp")}));
  EXPECT_EQ(Read("save/slot.bmp"), "picture");
  EXPECT_FALSE(fs::exists(fs::path(m_root) / "other.tmp"));
}

}  // namespace
