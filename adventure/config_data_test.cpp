/*
 * Checks the saved layout byte by byte, the handling of missing and damaged files, the parsing of
 * the cfg tables and the observer rounds. The fixture gives each test its own working folder, so
 * relative "cfg\" paths find only what that test wrote. Most save tests build one CConfigData,
 * save it, alter the file if needed and load it into a fresh object, so that nothing left in
 * memory can make a check pass. Tables are read by the constructor, so their files must be written
 * before the object is made.
 */
#include "adventure/config_data.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <limits>

#include "adventure/testing/archive_bytes.h"
#include "base/auxiliary/path_functions.h"
#include "base/testing/log_capture.h"
#include "base/testing/temp_folder.h"

using VuskGameSDK4th::Base::AppFrame::CInitializerScript;
using VuskGameSDK4th::GameLibrary::CConfigData;
using VuskGameSDK4th::GameLibrary::INotifyUpdateConfig;

namespace {

// Runs each test inside a fresh folder, the program folder the cfg tables are read from.
class ConfigDataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The working folder belongs to the whole process, so the old one is remembered and put back
    // for the tests that follow.
    m_previous = std::filesystem::current_path();
    std::filesystem::current_path(m_folder.Path());
  }
  // Runs before m_folder is destroyed, so the process is no longer inside the temporary folder by
  // then.
  void TearDown() override { std::filesystem::current_path(m_previous); }

  enginetest::TempFolder m_folder;
  std::filesystem::path m_previous;
};

TEST_F(ConfigDataTest, AnEmptyRecordIsTheDocumentedPlainLayout) {
  CConfigData config;
  config.Reset();
  const std::string cfg = m_folder.Engine("save\\cfg.sav"), read = m_folder.Engine("save\\read.sav");
  ASSERT_TRUE(config.SaveTo(cfg, read));
  auto bytes = adventuretest::PlainBytes(cfg);
  // The stores hold 1000 + 10000 + 1000 + 10000 + 1000 + 1000 = 24000 cells of four bytes each; an
  // empty string takes only its length.
  ASSERT_EQ(bytes.size(), 96000u);
  // Settings from offset 0, then the global data, the 1000 empty strings (4 bytes each) and the flags.
  const std::pair<int, uint32_t> defaults[] = {{0, 0},  {1, 1},  {2, 1},   {3, 0},   {4, 50},  {5, 50},
                                               {6, 100}, {7, 0}, {8, 80},  {9, 100}, {10, 80}, {11, 0},
                                               {12, 100}, {13, 1}, {14, 1}, {15, 2},  {16, 0},  {99, 0},
                                               {100, 100}, {199, 100}, {200, 0}, {999, 0}};
  // The list covers listed defaults, gaps between them, and both edges of the voice volumes: 99
  // and 200 are 0, 100 and 199 are 100.
  for (const auto& [index, value] : defaults)
    EXPECT_EQ(adventuretest::U32At(bytes, static_cast<size_t>(index) * 4), value) << "setting " << index;

  // The values sit at the first or last cell of their stores, so a store written at the wrong size
  // or place shifts at least one of the offsets checked below.
  config.SetGlobalData(9999, 0x01020304);
  config.SetGlobalString(0, "ab");
  config.m_CgFlag[0] = 7;
  config.m_PlayViewFlag[999] = 8;
  config.m_SoundFlag[0] = 9;
  ASSERT_TRUE(config.SaveTo(cfg, read));
  bytes = adventuretest::PlainBytes(cfg);
  // The two characters of "ab" add two bytes; no terminator is written.
  ASSERT_EQ(bytes.size(), 96002u);
  // Settings take 4000 bytes, so the last global value lies at 43996, right before the strings at
  // 44000.
  EXPECT_EQ(adventuretest::U32At(bytes, 4000 + 9999 * 4), 0x01020304u);
  EXPECT_EQ(adventuretest::U32At(bytes, 44000), 2u);
  EXPECT_EQ(bytes[44004], 'a');
  // Everything after the strings moves by two: 44000 + 1000 * 4 + 2 = 48002. The CG flags take
  // 40000 bytes, which puts the replay flags at 88002, and their 4000 bytes put the sound flags at
  // 92002.
  EXPECT_EQ(adventuretest::U32At(bytes, 48002), 7u);
  EXPECT_EQ(adventuretest::U32At(bytes, 88002 + 999 * 4), 8u);
  EXPECT_EQ(adventuretest::U32At(bytes, 92002), 9u);

  // Starts from zeros without a Reset, so setting 15 reading 2 can only come from the file.
  CConfigData loaded;
  ASSERT_TRUE(loaded.LoadFrom(cfg, read));
  EXPECT_EQ(loaded.GetGlobalString(0), "ab");
  EXPECT_EQ(loaded.GetGlobalData(9999), 0x01020304);
  EXPECT_EQ(loaded.GetPlayViewFlag(999), 8);
  EXPECT_EQ(loaded.GetSetting(15), 2);
}

// The object is given a global value and a read mark first, to show that a failed load replaces
// the old state instead of leaving it. Setting 150 is the volume of voice type 50.
TEST_F(ConfigDataTest, FirstStartGivesDefaultsAndAnEmptyReadRecord) {
  CConfigData config;
  config.SetGlobalData(3, 5);
  config.GetReadChecker().SetRead("scr\\001.txt", 4, true);
  EXPECT_FALSE(config.LoadFrom(m_folder.Engine("save\\cfg.sav"), m_folder.Engine("save\\read.sav")));
  EXPECT_EQ(config.GetSetting(4), 50);
  EXPECT_EQ(config.GetSetting(150), 100);
  EXPECT_EQ(config.GetGlobalData(3), 0);
  EXPECT_TRUE(config.GetReadChecker().GetScripts().empty());
}

TEST_F(ConfigDataTest, ADamagedSettingsFileIsRefusedWithoutCostingTheReadHistory) {
  const std::string cfg = m_folder.Engine("save\\cfg.sav"), read = m_folder.Engine("save\\read.sav");
  CConfigData good;
  good.Reset();
  // 77 differs from the default 50, so reading 50 after a refused load proves that the defaults
  // were put back.
  good.SetSetting(4, 77);
  good.GetReadChecker().SetRead("scr\\001.txt", 9, true);
  ASSERT_TRUE(good.SaveTo(cfg, read));
  const auto plain = adventuretest::PlainBytes(cfg);

  struct Case {
    const char* what;
    std::vector<uint8_t> plain;
  };
  auto hugeString = plain;
  // Offset 44000 holds the length of the first string; the new length reaches far beyond the end
  // of the record.
  adventuretest::PutU32(hugeString, 44000, 0xFFFFFFF0u);
  // The cut at 50000 bytes falls inside the CG flags, which start at 48000. The settings, 77
  // included, lie before it, so this case fails unless the load clears what it has already taken
  // in.
  const Case cases[] = {
      {"cut short", std::vector<uint8_t>(plain.begin(), plain.begin() + 50000)},
      {"a string longer than the file", hugeString},
  };
  // Each damaged file is kept aside, under a name no later one takes.
  const char* const aside[] = {"save/cfg.sav.damaged", "save/cfg.sav.damaged2", "save/cfg.sav.damaged3"};
  int kept = 0;
  for (const Case& c : cases) {
    ASSERT_TRUE(adventuretest::WritePacked(cfg, c.plain));
    // Read before the load, because a refused load moves the file away from this name.
    const std::string onDisk = m_folder.Read("save/cfg.sav");
    CConfigData config;
    EXPECT_FALSE(config.LoadFrom(cfg, read)) << c.what;
    EXPECT_EQ(config.GetSetting(4), 50) << c.what;
    EXPECT_TRUE(config.GetReadChecker().IsRead("scr\\001.txt", 9)) << c.what;
    // The bytes kept aside must be those of the refused file, and the index moves on because
    // earlier damaged files stay in place: the second goes to "cfg.sav.damaged2".
    EXPECT_EQ(m_folder.Read(aside[kept++]), onDisk) << c.what;
    EXPECT_FALSE(std::filesystem::exists(m_folder.Path() / "save" / "cfg.sav")) << c.what;
  }
  // This time the bytes on disk are replaced directly, without WritePacked. Two files are already
  // aside, so kept is 2 and the third name is expected.
  m_folder.Write("save/cfg.sav", std::string(300, '\x5A'));
  CConfigData config;
  EXPECT_FALSE(config.LoadFrom(cfg, read));
  EXPECT_TRUE(config.GetReadChecker().IsRead("scr\\001.txt", 9));
  EXPECT_EQ(m_folder.Read(aside[kept]), std::string(300, '\x5A'));
}

TEST_F(ConfigDataTest, ADamagedFileIsKeptAsideAndNamedWhileAMissingOneIsSilent) {
  const std::string cfg = m_folder.Engine("save\\cfg.sav"), read = m_folder.Engine("save\\read.sav");
  {
    // The block ends this capture before the next part, so each part counts only its own log
    // lines.
    enginetest::LogCapture log;
    CConfigData config;
    EXPECT_FALSE(config.LoadFrom(cfg, read));
    EXPECT_TRUE(log.Lines().empty()) << "a first start says nothing";
    // Loading must not create the save folder either.
    EXPECT_FALSE(std::filesystem::exists(m_folder.Path() / "save"));
  }
  CConfigData good;
  good.Reset();
  good.SetSetting(4, 77);
  good.GetReadChecker().SetRead("scr\\001.txt", 9, true);
  ASSERT_TRUE(good.SaveTo(cfg, read));
  // Taken while both files are sound, as the source for the damaged variants and for restoring the
  // record later.
  const std::string goodRead = m_folder.Read("save/read.sav");
  const std::string goodCfg = m_folder.Read("save/cfg.sav");

  // The read record damaged three ways, the settings sound: the settings load, the damaged record goes
  // aside, and the exit save writes a new one without touching it.
  const std::string damaged[] = {goodRead.substr(0, goodRead.size() / 2), std::string(64, '\x9C'), ""};
  for (const std::string& bytes : damaged) {
    // Replaces the read.sav that the SaveTo of the previous round wrote, so each round starts from
    // its own damaged bytes.
    m_folder.Write("save/read.sav", bytes);
    enginetest::LogCapture log;
    CConfigData config;
    EXPECT_TRUE(config.LoadFrom(cfg, read));
    EXPECT_EQ(config.GetSetting(4), 77);
    EXPECT_FALSE(config.GetReadChecker().IsRead("scr\\001.txt", 9));
    EXPECT_EQ(m_folder.Read("save/read.sav.damaged"), bytes);
    ASSERT_EQ(log.Lines().size(), 1u);
    // Named as the system writes its paths, for the person who reads the log.
    EXPECT_NE(log.Lines()[0].find((m_folder.Path() / "save" / "read.sav.damaged").string()), std::string::npos)
        << log.Lines()[0];
    // With the damaged file moved away, this writes a new read.sav beside it.
    ASSERT_TRUE(config.SaveTo(cfg, read));
    EXPECT_EQ(m_folder.Read("save/read.sav.damaged"), bytes) << "what was kept aside is never written over";
    // Frees the name for the next round, which would otherwise get a numbered one and miss the
    // check above.
    std::filesystem::remove(m_folder.Path() / "save" / "read.sav.damaged");
  }
  // The settings damaged (empty): kept aside and named too, the read record still loads.
  m_folder.Write("save/read.sav", goodRead);
  // An empty file is damaged, not missing: it is kept aside and logged, unlike the first start
  // above.
  m_folder.Write("save/cfg.sav", "");
  enginetest::LogCapture log;
  CConfigData config;
  EXPECT_FALSE(config.LoadFrom(cfg, read));
  EXPECT_TRUE(config.GetReadChecker().IsRead("scr\\001.txt", 9));
  EXPECT_EQ(m_folder.Read("save/cfg.sav.damaged"), "");
  ASSERT_EQ(log.Lines().size(), 1u);
  EXPECT_NE(log.Lines()[0].find("cfg.sav.damaged"), std::string::npos) << log.Lines()[0];
}

TEST_F(ConfigDataTest, LoadAndSaveUseTheUserDataFolder) {
  const char* previous = std::getenv("XDG_DATA_HOME");
  // Copied before setenv, since changing the environment may invalidate the pointer from getenv.
  // Afterwards the pointer only tells whether the variable was set.
  const std::string saved = previous ? previous : "";
  setenv("XDG_DATA_HOME", m_folder.Path().string().c_str(), 1);
  {
    // Everything that asks for the data folder stays in this block, while the variable points to
    // the temporary folder.
    CConfigData config;
    config.Reset();
    config.SetSetting(8, 33);
    config.GetReadChecker().SetRead("scr\\001.txt", 2, true);
    EXPECT_TRUE(config.Save());
    EXPECT_EQ(CConfigData::GetCfgSavePath(),
              VuskGameSDK4th::Base::Auxiliary::GetUserDataDirectory() + "\\save\\cfg.sav");
    CConfigData loaded;
    EXPECT_TRUE(loaded.Load());
    EXPECT_EQ(loaded.GetSetting(8), 33);
    EXPECT_TRUE(loaded.GetReadChecker().IsRead("scr\\001.txt", 2));
  }
  // A variable that was not set is removed again rather than left empty, so later tests in the
  // process see the environment as it was.
  if (previous) setenv("XDG_DATA_HOME", saved.c_str(), 1);
  else unsetenv("XDG_DATA_HOME");
}

TEST_F(ConfigDataTest, ReadsTheCfgTables) {
  // The first entry is closed by "##", the second by the end of the file. Its flag indices are the
  // last valid one, 9999, and the values just outside on both sides, 10000 and -1.
  m_folder.Write("cfg/cg_view.ini",
                 "// CG gallery\n"
                 "#p 0 thumb0.bmp over0.bmp\n"
                 "5 cg\\a.bmp\n"
                 "6 cg\\b.bmp ev_b\n"
                 "##\n"
                 "stray line outside an entry\n"
                 "#p 3 thumb3.bmp over3.bmp\n"
                 "9999 cg\\c.bmp\n"
                 "10000 cg\\d.bmp\n"
                 "-1 cg\\d.bmp\n");
  // The first entry has all three lines, the second stops after its flag index.
  m_folder.Write("cfg/play_view.ini",
                 "#p 1 t.bmp h.bmp\n"
                 "12\n"
                 "34\n"
                 "1 2 3\n"
                 "##\n"
                 "#p 1 t2.bmp h2.bmp\n"
                 "13\n"
                 "##\n");
  m_folder.Write("cfg/sound_view.ini",
                 "bgm\\01.ogg b1.bmp t1.bmp 2 5 0 0 1 0 0 1 1 1 0 2\n"
                 "bgm\\02.ogg b2.bmp t2.bmp\n");
  // "ab" and "a" overlap on purpose to test the file order, and type 250 lies beyond the 100 types
  // that have a volume.
  m_folder.Write("cfg/voice_type.ini",
                 "#type 3\nab\n##\n#type 4\na\nabc\n##\n#type 250\nzz\n##\n");
  CInitializerScript init;
  init.Add("WindowWidth", "800");
  init.Add("WindowHeight", "600");
  CConfigData config(init);
  // Clears the flags but not the tables the constructor has read, which the checks below rely on.
  config.Reset();
  EXPECT_EQ(config.GetWindowWidth(), 800);
  EXPECT_EQ(config.GetWindowHeight(), 600);
  EXPECT_EQ(config.GetFps(), 60) << "a missing FPS key converts times at the timer's own 60";

  ASSERT_EQ(config.GetCgTable().size(), 2u);
  EXPECT_EQ(config.GetCgPageCount(), 4);
  EXPECT_EQ(config.GetCgCountInPage(3), 1);
  EXPECT_EQ(config.GetCgCountInPage(1), 0);
  ASSERT_NE(config.GetCgEntry(3, 0), nullptr);
  // All three items are kept, even those whose flag index is out of range; the index matters only
  // when a flag is read or set.
  EXPECT_EQ(config.GetCgEntry(3, 0)->m_Items.size(), 3u);
  EXPECT_EQ(config.GetCgEntry(0, 0)->m_Name2, "over0.bmp");
  EXPECT_EQ(config.GetCgEntry(3, 1), nullptr);

  config.SetCgSeen("cg\\a.bmp");  // no unlock name: matched by picture
  config.SetCgSeen("cg\\b.bmp");  // has an unlock name: not matched by picture
  EXPECT_EQ(config.GetCgFlag(5), 1);
  EXPECT_EQ(config.GetCgFlag(6), 0);
  config.SetCgSeen("ev_b");
  EXPECT_EQ(config.GetCgFlag(6), 1);
  config.SetCgSeen("cg\\d.bmp");  // flag indices 10000 and -1 lie outside the table and are ignored
  config.SetCgSeen("cg\\c.bmp");
  EXPECT_EQ(config.GetCgFlag(9999), 1);

  ASSERT_EQ(config.GetPlayViewTable().size(), 2u);
  EXPECT_EQ(config.GetPlayViewTable()[0].m_FlagIndex, 12);
  EXPECT_EQ(config.GetPlayViewTable()[0].m_Value, 34);
  EXPECT_EQ(config.GetPlayViewTable()[0].m_Numbers, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(config.GetPlayViewTable()[1].m_FlagIndex, 13);
  EXPECT_EQ(config.GetPlayViewCountInPage(1), 2);

  ASSERT_EQ(config.GetSoundViewCount(), 2);
  EXPECT_EQ(config.GetSoundTable()[0].m_Value[1], 5);
  // Cell 4, second number: token 6 + 4 * 2 = 14, the last on the line.
  EXPECT_EQ(config.GetSoundTable()[0].m_Pair[4][1], 2);
  EXPECT_EQ(config.GetSoundViewImage(1), "t2.bmp");
  // Index 2 is one past the last of the two tracks.
  EXPECT_EQ(config.GetSoundViewName(2), "");
  EXPECT_TRUE(config.IsSoundViewAllLocked());
  config.SetSoundHeard("bgm\\02.ogg");
  // The second line of the file has flag 1, because the position counts from 0.
  EXPECT_EQ(config.GetSoundFlag(1), 1);
  EXPECT_FALSE(config.IsSoundViewAllLocked());

  struct VoiceCase {
    const char* file;
    int type;
  };
  const VoiceCase voices[] = {
      {"voice\\abc001.ogg", 3},  // both types match: the earlier in the file wins, whatever the length
      {"abc001.ogg", 3},         {"voice\\a01.ogg", 4}, {"voice\\b01.ogg", 0},
      {"zz01.ogg", 0},  // type 250 has no volume setting: treated as type 0
      {"", 0},
  };
  for (const VoiceCase& v : voices) EXPECT_EQ(config.GetVoiceType(v.file), v.type) << v.file;
}

TEST_F(ConfigDataTest, MissingTablesAreEmptyAndTheFrameRateIsKept) {
  CInitializerScript init;
  init.Add("FPS", "30");
  CConfigData config(init);
  EXPECT_EQ(config.GetFps(), 30);
  EXPECT_EQ(config.GetCgPageCount(), 1);
  EXPECT_EQ(config.GetSoundViewCount(), 0);
  CInitializerScript zero;
  zero.Add("FPS", "0");
  // 0 lies just below the accepted range, so the default rate is used.
  EXPECT_EQ(CConfigData(zero).GetFps(), 60);
}

// Tables read again replace the ones read before: a changed file gives its entries only, a removed one none.
TEST_F(ConfigDataTest, TablesReadAgainReplaceTheEarlierOnes) {
  m_folder.Write("cfg/cg_view.ini", "#p 0 a.bmp b.bmp\n1 cg\\a.bmp\n##\n#p 1 c.bmp d.bmp\n##\n");
  // Two tokens are enough for a music entry; the fields without a token do not stop it from being
  // added.
  m_folder.Write("cfg/sound_view.ini", "bgm01.ogg title\n");
  CConfigData config;
  ASSERT_EQ(config.GetCgTable().size(), 2u);
  ASSERT_EQ(config.GetSoundViewCount(), 1);
  m_folder.Write("cfg/cg_view.ini", "#p 4 e.bmp f.bmp\n##\n");
  std::filesystem::remove(m_folder.Path() / "cfg" / "sound_view.ini");
  // The same object reads again, so entries left from the constructor would show in the counts:
  // two CG entries must become one, and the music table must become empty.
  config.ReadTables();
  ASSERT_EQ(config.GetCgTable().size(), 1u);
  EXPECT_EQ(config.GetCgTable()[0].m_Page, 4);
  EXPECT_EQ(config.GetCgTable()[0].m_Thumbnail, "e.bmp");
  EXPECT_EQ(config.GetSoundViewCount(), 0);
}

TEST_F(ConfigDataTest, APageNumberAtTheTopOfTheIntRangeCountsWithoutOverflow) {
  // Longer numbers saturate there in the reader.
  m_folder.Write("cfg/cg_view.ini", "#p 99999999999 t.bmp o.bmp\n##\n");
  // Adding one to the saturated page number would overflow, so the count stays at the largest int.
  EXPECT_EQ(CConfigData(CInitializerScript()).GetCgPageCount(), std::numeric_limits<int>::max());
}

// Writes its id to a shared log when told, which records both who was told and in what order. With
// removeFrom set it also removes the victim during the call, to test a change of the list in the
// middle of a round.
class Observer : public INotifyUpdateConfig {
 public:
  explicit Observer(std::vector<int>* log, int id, CConfigData* removeFrom = nullptr, Observer* victim = nullptr)
      : m_log(log), m_id(id), m_removeFrom(removeFrom), m_victim(victim) {}
  void OnUpdateConfig(CConfigData&) override {
    m_log->push_back(m_id);
    if (m_removeFrom) m_removeFrom->RemoveObserver(m_victim);
  }

 private:
  std::vector<int>* m_log;
  int m_id;
  CConfigData* m_removeFrom;
  Observer* m_victim;
};

TEST_F(ConfigDataTest, ObserversAreToldOnceEachInOrder) {
  CConfigData config;
  std::vector<int> log;
  Observer first(&log, 1), second(&log, 2);
  // Registered between the other two, so that its victim is still waiting for its turn when it is
  // removed.
  Observer remover(&log, 3, &config, &second);
  config.AddObserver(&first);
  config.AddObserver(&remover);
  config.AddObserver(&second);
  // A repeated registration must neither add a second call nor move the first observer to the end.
  config.AddObserver(&first);
  config.NotifyUpdate();
  EXPECT_EQ(log, (std::vector<int>{1, 3}));  // the third removed the second before its turn
  log.clear();
  config.RemoveObserver(&remover);
  config.NotifyUpdate();
  // The second observer was removed in the first round and the remover just now, which leaves only
  // the first.
  EXPECT_EQ(log, (std::vector<int>{1}));
}

}  // namespace
