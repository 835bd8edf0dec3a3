#include "adventure/script_read_checker.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "adventure/testing/archive_bytes.h"
#include "base/testing/temp_folder.h"

using VuskGameSDK4th::GameLibrary::CScriptReadChecker;

namespace {

using Ranges = std::vector<std::pair<uint32_t, uint32_t>>;

Ranges SortedRanges(const CScriptReadChecker& checker, const std::string& name) {
  Ranges out;
  for (const auto& script : checker.GetScripts())
    if (script.m_Name == name)
      for (const auto& r : script.m_Ranges) out.emplace_back(r.m_First, r.m_Last);
  std::sort(out.begin(), out.end());
  return out;
}

TEST(ScriptReadChecker, RecordingAndForgettingKeepsMinimalRanges) {
  struct Case {
    const char* what;
    std::vector<std::pair<uint32_t, bool>> steps;
    Ranges expected;
  };
  const uint32_t kMax = 0xFFFFFFFFu;
  const Case cases[] = {
      {"5, 7, 6 join into one", {{5, true}, {7, true}, {6, true}}, {{5, 7}}},
      {"7, 5, 6 join into one", {{7, true}, {5, true}, {6, true}}, {{5, 7}}},
      {"an id inside changes nothing", {{3, true}, {4, true}, {5, true}, {4, true}}, {{3, 5}}},
      {"forgetting the middle splits",
       {{3, true}, {4, true}, {5, true}, {6, true}, {7, true}, {8, true}, {9, true}, {6, false}},
       {{3, 5}, {7, 9}}},
      {"forgetting an end shrinks", {{3, true}, {4, true}, {3, false}}, {{4, 4}}},
      {"forgetting the only id removes the range", {{3, true}, {3, false}}, {}},
      {"forgetting an unread id changes nothing", {{3, true}, {9, false}}, {{3, 3}}},
      {"id 0 beside the top id stays two ranges", {{kMax, true}, {0, true}}, {{0, 0}, {kMax, kMax}}},
      {"the top id beside 0 stays two ranges", {{0, true}, {1, true}, {kMax, true}}, {{0, 1}, {kMax, kMax}}},
  };
  for (const Case& c : cases) {
    CScriptReadChecker checker;
    for (const auto& [id, read] : c.steps) checker.SetRead("scr\\001.txt", id, read);
    EXPECT_EQ(SortedRanges(checker, "scr\\001.txt"), c.expected) << c.what;
  }
}

TEST(ScriptReadChecker, ScriptsAreSeparateAndTheEndMarkDoesNotLeak) {
  CScriptReadChecker checker;
  EXPECT_FALSE(checker.IsEndRead("scr\\001.txt"));
  checker.SetEndRead("scr\\001.txt", true);
  EXPECT_TRUE(checker.IsEndRead("scr\\001.txt"));
  EXPECT_FALSE(checker.IsRead("scr\\001.txt", 5));
  EXPECT_FALSE(checker.IsRead("scr\\001.txt", 0xFFFFFFFDu));
  checker.SetRead("scr\\001.txt", 5, true);
  EXPECT_TRUE(checker.IsRead("scr\\001.txt", 5));
  EXPECT_FALSE(checker.IsRead("SCR\\001.TXT", 5));  // names compare exactly, case included
  EXPECT_FALSE(checker.IsRead("scr\\002.txt", 5));
}

TEST(ScriptReadChecker, SavesTheDocumentedBytesAndReadsThemBack) {
  enginetest::TempFolder folder;
  CScriptReadChecker checker;
  for (uint32_t id = 1; id <= 42; ++id) checker.SetRead("scr\\001.txt", id, true);
  const std::string path = folder.Engine("read.sav");
  ASSERT_TRUE(checker.Save(path.c_str()));
  const std::vector<uint8_t> expected = {0x01, 0x00, 0x00, 0x00, 0x0B, 0x00, 0x00, 0x00, 0x73, 0x63, 0x72,
                                         0x5C, 0x30, 0x30, 0x31, 0x2E, 0x74, 0x78, 0x74, 0x01, 0x00, 0x00,
                                         0x00, 0x01, 0x00, 0x00, 0x00, 0x2A, 0x00, 0x00, 0x00};
  EXPECT_EQ(adventuretest::PlainBytes(path), expected);

  checker.SetEndRead("scr\\002.txt", true);
  ASSERT_TRUE(checker.Save(path.c_str()));
  CScriptReadChecker loaded;
  ASSERT_TRUE(loaded.Load(path.c_str()));
  EXPECT_EQ(SortedRanges(loaded, "scr\\001.txt"), (Ranges{{1, 42}}));
  EXPECT_TRUE(loaded.IsEndRead("scr\\002.txt"));
  ASSERT_EQ(loaded.GetScripts().size(), 2u);
  EXPECT_EQ(loaded.GetScripts()[0].m_Name, "scr\\001.txt");
}

TEST(ScriptReadChecker, DamagedFilesLoadEmptyAndFalse) {
  enginetest::TempFolder folder;
  const std::string path = folder.Engine("read.sav");
  std::vector<uint8_t> good = {0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 'a', 0x01, 0x00, 0x00,
                               0x00, 0x05, 0x00, 0x00, 0x00, 0x09, 0x00, 0x00, 0x00};
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  std::vector<Case> cases;
  cases.push_back({"cut inside a range", std::vector<uint8_t>(good.begin(), good.end() - 3)});
  auto hugeScripts = good;
  adventuretest::PutU32(hugeScripts, 0, 0x7FFFFFFFu);
  cases.push_back({"a huge script count", hugeScripts});
  auto hugeRanges = good;
  adventuretest::PutU32(hugeRanges, 9, 0xFFFFFFFFu);
  cases.push_back({"a huge range count", hugeRanges});
  auto longName = good;
  adventuretest::PutU32(longName, 4, 0x40000000u);
  cases.push_back({"a name longer than the file", longName});

  for (const Case& c : cases) {
    ASSERT_TRUE(adventuretest::WritePacked(path, c.bytes));
    CScriptReadChecker checker;
    checker.SetRead("old", 1, true);
    EXPECT_FALSE(checker.Load(path.c_str())) << c.what;
    EXPECT_TRUE(checker.GetScripts().empty()) << c.what;
  }
  ASSERT_TRUE(adventuretest::WritePacked(path, good));
  CScriptReadChecker checker;
  ASSERT_TRUE(checker.Load(path.c_str()));
  EXPECT_TRUE(checker.IsRead("a", 7));

  folder.Write("garbage.sav", "this is not a packed archive at all");
  EXPECT_FALSE(checker.Load(folder.Engine("garbage.sav").c_str()));
  EXPECT_TRUE(checker.GetScripts().empty());
}

}  // namespace
