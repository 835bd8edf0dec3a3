// A player may pull the plug at any moment, so every file the game writes (the settings, the read record,
// a saved game and its thumbnail) must survive the program being killed while it writes. A helper process
// runs the game's own save paths round after round and is killed with SIGKILL part-way through; each file
// must then load, as the version before the round or the one the round wrote, a slot's thumbnail is its
// save's own or missing (never the picture of the save before), and the next start must clear what the
// killed write left behind and save again.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <thread>  // also the clocks: the whole <chrono> holds a literal Shift-JIS sources cannot take
#include <vector>

#include "adventure/config_data.h"
#include "adventure/game_data.h"
#include "adventure/save_slot.h"
#include "base/auxiliary/path_functions.h"
#include "base/testing/temp_folder.h"
#include "graphics/graphics2d/dib.h"
#include "platform/testing/test_process.h"
#include "scriptframe/execute_data_scene.h"
#include "scriptframe/game_frame.h"

namespace scriptframetest {
namespace {

namespace sf = VuskGameSDK4th::GameFrameWithScript;
namespace gl = VuskGameSDK4th::GameLibrary;
namespace g2d = VuskGameSDK4th::Base::Graphics::Graphics2D;
namespace aux = VuskGameSDK4th::Base::Auxiliary;

constexpr char kDataFolder[] = "KillSaves";
constexpr int kSlot = 2;
constexpr int kThumbnailWidth = 160;
constexpr int kThumbnailHeight = 120;

// ---- the contents of round g: every value drawn from g, so a file read back names the round that wrote it

std::string Text(std::mt19937& random) {
  std::string text(8 + random() % 40, ' ');
  for (char& c : text) c = static_cast<char>('!' + random() % 94);
  return text;
}

// Random words compress badly, so a saved game is a few hundred kilobytes and its write takes a while.
void FillGame(gl::CGameData& data, uint32_t g) {
  std::mt19937 random(g);
  data.m_Caption = "round " + std::to_string(g);
  for (std::string& s : data.m_LocalSenarioString) s = Text(random);
  for (int& v : data.m_LocalSenarioData) v = static_cast<int>(random());
  // System data 0 to 5 hold the time of saving.
  for (size_t i = 6; i < data.m_LocalSystemData.size(); ++i) data.m_LocalSystemData[i] = static_cast<int>(random());
  data.ClearSceneRecords();
  for (uint32_t i = 0; i < 1 + g % 4; ++i)
    data.PushSceneRecord({static_cast<int>(i), "scene\\s" + std::to_string(g) + ".nut", Text(random)});
}

void FillConfig(gl::CConfigData& config, uint32_t g) {
  std::mt19937 random(g + 0x5EED);
  for (int& v : config.m_Setting) v = static_cast<int>(random() % 101);
  for (int& v : config.m_GlobalData) v = static_cast<int>(random());
  config.m_GlobalData[0] = static_cast<int>(g);
  for (std::string& s : config.m_GlobalString) s = Text(random);
  for (int& v : config.m_CgFlag) v = static_cast<int>(random() % 2);
  gl::CScriptReadChecker& read = config.GetReadChecker();
  read.Clear();
  read.SetRead("round " + std::to_string(g), 0, true);
  for (int script = 0; script < 20; ++script)
    for (int id = 0; id < 200; ++id)
      if (random() % 3 != 0) read.SetRead("scr\\" + std::to_string(script) + ".txt", static_cast<uint32_t>(id), true);
}

uint32_t ThumbnailPixel(uint32_t g, int x, int y) {
  if (x == 0 && y == 0) return g & 0xFFFFFFu;  // the round's number
  return ((g * 2654435761u) ^ static_cast<uint32_t>(x * 7919 + y * 104729)) & 0xFFFFFFu;
}

bool FillThumbnail(g2d::CDIB& picture, uint32_t g) {
  if (!picture.Create(kThumbnailWidth, kThumbnailHeight, false, 0, 103, false)) return false;
  for (int y = 0; y < kThumbnailHeight; ++y)
    for (int x = 0; x < kThumbnailWidth; ++x) picture.SetPixel(x, y, ThumbnailPixel(g, x, y));
  return true;
}

// ---- the files, in the order a round writes them --------------------------------------------------------

enum FileIndex { kReadRecord, kSettings, kSavedGame, kThumbnail, kFiles };
const char* const kFileNames[kFiles] = {"read.sav", "cfg.sav", "save003.sav", "save003.bmp"};
constexpr uint32_t kNotLoaded = 0xFFFFFFFFu;
// A thumbnail that is not there: the slot shows its save without a picture.
constexpr uint32_t kMissing = 0xFFFFFFFEu;

uint32_t RoundNumber(const std::string& text) {
  char* end = nullptr;
  const unsigned long n = std::strtoul(text.c_str(), &end, 10);
  return end != text.c_str() && *end == '\0' && n < kMissing ? static_cast<uint32_t>(n) : kNotLoaded;
}

/// The round whose complete contents a file holds, or kNotLoaded when it does not load or holds anything
/// else (a mixture, a truncation, an empty file).
uint32_t RoundOfReadRecord(const std::string& path) {
  gl::CScriptReadChecker loaded;
  if (!loaded.Load(path.c_str()) || loaded.GetScripts().empty()) return kNotLoaded;
  const std::string& first = loaded.GetScripts().front().m_Name;
  if (first.rfind("round ", 0) != 0) return kNotLoaded;
  const uint32_t g = RoundNumber(first.substr(6));
  if (g == kNotLoaded) return kNotLoaded;
  gl::CConfigData expected;
  FillConfig(expected, g);
  const auto& a = loaded.GetScripts();
  const auto& b = expected.GetReadChecker().GetScripts();
  if (a.size() != b.size()) return kNotLoaded;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].m_Name != b[i].m_Name || a[i].m_Ranges.size() != b[i].m_Ranges.size()) return kNotLoaded;
    for (size_t r = 0; r < a[i].m_Ranges.size(); ++r)
      if (a[i].m_Ranges[r].m_First != b[i].m_Ranges[r].m_First || a[i].m_Ranges[r].m_Last != b[i].m_Ranges[r].m_Last)
        return kNotLoaded;
  }
  return g;
}

uint32_t RoundOfSettings(const std::string& path) {
  gl::CConfigData loaded;
  // The read record is checked on its own; an empty name keeps this load to the settings file.
  if (!loaded.LoadFrom(path, "")) return kNotLoaded;
  const uint32_t g = static_cast<uint32_t>(loaded.m_GlobalData[0]);
  gl::CConfigData expected;
  FillConfig(expected, g);
  const bool same = loaded.m_Setting == expected.m_Setting && loaded.m_GlobalData == expected.m_GlobalData &&
                    loaded.m_GlobalString == expected.m_GlobalString && loaded.m_CgFlag == expected.m_CgFlag;
  return same ? g : kNotLoaded;
}

uint32_t RoundOfSavedGame(const std::string& path) {
  gl::CGameData loaded;
  if (!loaded.LoadFile(path.c_str()) || !loaded.m_bExists) return kNotLoaded;
  if (loaded.m_Caption.rfind("round ", 0) != 0) return kNotLoaded;
  const uint32_t g = RoundNumber(loaded.m_Caption.substr(6));
  if (g == kNotLoaded) return kNotLoaded;
  gl::CGameData expected;
  FillGame(expected, g);
  const bool same =
      loaded.m_LocalSenarioString == expected.m_LocalSenarioString &&
      loaded.m_LocalSenarioData == expected.m_LocalSenarioData &&
      std::equal(loaded.m_LocalSystemData.begin() + 6, loaded.m_LocalSystemData.end(),
                 expected.m_LocalSystemData.begin() + 6) &&
      loaded.GetSceneStack().size() == expected.GetSceneStack().size() &&
      std::equal(loaded.GetSceneStack().begin(), loaded.GetSceneStack().end(), expected.GetSceneStack().begin(),
                 [](const gl::SCENE_RECORD& a, const gl::SCENE_RECORD& b) {
                   return a.m_Kind == b.m_Kind && a.m_ScriptFile == b.m_ScriptFile && a.m_Function == b.m_Function;
                 });
  return same ? g : kNotLoaded;
}

uint32_t RoundOfThumbnail(const std::string& path) {
  g2d::CDIB loaded;
  if (!loaded.Load(path.c_str(), 0, 103, false)) return kNotLoaded;
  if (loaded.GetSize().cx != kThumbnailWidth || loaded.GetSize().cy != kThumbnailHeight) return kNotLoaded;
  const uint32_t g = loaded.GetPixel(0, 0) & 0xFFFFFFu;
  for (int y = 0; y < kThumbnailHeight; ++y)
    for (int x = 0; x < kThumbnailWidth; ++x)
      if ((loaded.GetPixel(x, y) & 0xFFFFFFu) != ThumbnailPixel(g, x, y)) return kNotLoaded;
  return g;
}

// ---- the helper: the game's save paths, round after round --------------------------------------------

// Argument: the test's folder, the first round and how many rounds to save (0: until killed). The folder
// holds the game folder "game" (the working folder, with its cfg\init.ini) and the per-user data below
// "home".
int SaveRounds(const std::string& argument) {
  const size_t countAt = argument.rfind(' ');
  const size_t firstAt = argument.rfind(' ', countAt - 1);
  const std::string root = argument.substr(0, firstAt);
  uint32_t g = static_cast<uint32_t>(std::stoul(argument.substr(firstAt + 1, countAt - firstAt - 1)));
  const uint32_t count = static_cast<uint32_t>(std::stoul(argument.substr(countAt + 1)));
  setenv("XDG_DATA_HOME", (root + "/home").c_str(), 1);
  if (chdir((root + "/game").c_str()) != 0) return 2;
  aux::SetUserDataDirectorySource([] { return std::string(kDataFolder); });

  // As the program starts: the stale temporary files go before anything in the data folder is written.
  const int removed = gl::TidyDataFolderAtStart(aux::GetUserDataDirectory());
  auto frame = std::make_unique<sf::CGameFrameWithScript>();
  platform::testing::HelperSend("ready " + std::to_string(removed));
  std::string line;
  if (!platform::testing::HelperReceive(&line) || line != "go") return 3;

  gl::CConfigData& config = *frame->GetConfigData();
  for (uint32_t done = 0; count == 0 || done < count; ++done, ++g) {
    FillConfig(config, g);
    FillGame(frame->GetGameData(), g);
    if (!FillThumbnail(frame->GetSmallImage(), g)) return 4;
    platform::testing::HelperSend("begin " + std::to_string(g));
    // What the settings screen and the frame's end do, then what the save scene does for one slot.
    bool saved = config.Save();
    saved = sf::CExecuteDataScene::WriteSlot(*frame, kSlot) && saved;
    saved = std::filesystem::exists(root + "/home/" + kDataFolder + "/save/" + kFileNames[kThumbnail]) && saved;
    platform::testing::HelperSend((saved ? "end " : "failed ") + std::to_string(g));
  }
  // The rounds asked for are saved, and nothing more is written: a test that reads the files after the
  // last "end" then finds that round whatever the moment its kill arrives.
  platform::testing::HelperReceive(&line);
  return 0;
}
[[maybe_unused]] const bool g_saveRoundsHelper = platform::testing::RunHelperIfRequested("save-rounds", &SaveRounds);

// Argument: the test's folder, a round and where the write of the slot stops for the test's kill: "aside"
// (the old thumbnail moved aside, the new save on the disk under its temporary name, about to take the
// save's) or "renamed" (the new save under the save's name, the old thumbnail not yet dropped); or "0 start"
// for a start that writes nothing. The slot is written as the save scene writes it, the thumbnail too.
int SaveSlotUntil(const std::string& argument) {
  const size_t stopAt = argument.rfind(' ');
  const size_t roundAt = argument.rfind(' ', stopAt - 1);
  const std::string root = argument.substr(0, roundAt), stop = argument.substr(stopAt + 1);
  const uint32_t g = static_cast<uint32_t>(std::stoul(argument.substr(roundAt + 1, stopAt - roundAt - 1)));
  setenv("XDG_DATA_HOME", (root + "/home").c_str(), 1);
  if (chdir((root + "/game").c_str()) != 0) return 2;
  aux::SetUserDataDirectorySource([] { return std::string(kDataFolder); });
  const int dealt = gl::TidyDataFolderAtStart(aux::GetUserDataDirectory());
  auto frame = std::make_unique<sf::CGameFrameWithScript>();
  platform::testing::HelperSend("ready " + std::to_string(dealt));
  std::string line;
  if (stop == "start") return platform::testing::HelperReceive(&line) ? 0 : 3;

  FillGame(frame->GetGameData(), g);
  if (!FillThumbnail(frame->GetSmallImage(), g)) return 4;
  const auto waitForTheKill = [&line] {
    platform::testing::HelperSend("stopped");
    platform::testing::HelperReceive(&line);
    std::_Exit(5);  // only the kill may end the write
  };
  const std::string save = sf::CExecuteDataScene::SlotFile(kSlot, "sav");
  const std::string picture = sf::CExecuteDataScene::SlotFile(kSlot, "bmp");
  const gl::SaveWriter writeSave = [&](const std::function<void()>& beforeReplace) {
    const bool saved = frame->SaveGame(save.c_str(), [&] {
      beforeReplace();
      if (stop == "aside") waitForTheKill();
    });
    if (saved && stop == "renamed") waitForTheKill();
    return saved;
  };
  gl::WriteSaveSlot(save, picture, writeSave, [&] { return frame->SaveSmallImage(picture.c_str()); });
  return 6;
}
[[maybe_unused]] const bool g_saveSlotUntilHelper =
    platform::testing::RunHelperIfRequested("save-slot-until", &SaveSlotUntil);

// ---- the test -----------------------------------------------------------------------------------------

class SaveKillTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root.Write("game/cfg/init.ini", "SaveSmallImageSizeW " + std::to_string(kThumbnailWidth) +
                                        "\nSaveSmallImageSizeH " + std::to_string(kThumbnailHeight) + "\n");
    saveFolder = root.Path() / "home" / kDataFolder / "save";
  }

  std::vector<std::filesystem::path> TemporaryFiles() const {
    std::vector<std::filesystem::path> found;
    std::error_code ignored;
    const std::filesystem::path data = root.Path() / "home" / kDataFolder;
    if (!std::filesystem::exists(data)) return found;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(data, ignored))
      if (entry.path().extension() == ".tmp") found.push_back(entry.path());
    return found;
  }

  uint32_t RoundOf(int file) const {
    const std::string path = (saveFolder / kFileNames[file]).string();
    if (file == kThumbnail && !std::filesystem::exists(path)) return kMissing;
    switch (file) {
      case kReadRecord: return RoundOfReadRecord(path);
      case kSettings: return RoundOfSettings(path);
      case kSavedGame: return RoundOfSavedGame(path);
      default: return RoundOfThumbnail(path);
    }
  }

  struct Run {
    uint32_t lastBegun = 0, lastEnded = 0;  // 0: none in this run
    bool failed = false;
    std::vector<int64_t> roundUs;  // from "go" or the previous end to each end
  };
  /// One run of the helper: started, its removal of stale files checked, let go, and killed `delayUs`
  /// after that (`rounds` 0) or once it has saved `rounds` rounds and stopped.
  Run RunHelper(uint32_t firstRound, int64_t delayUs, int rounds) {
    Run run;
    const size_t staleBefore = TemporaryFiles().size();
    platform::testing::HelperProcess helper(
        "save-rounds", root.Path().string() + " " + std::to_string(firstRound) + " " + std::to_string(rounds));
    EXPECT_TRUE(helper.Started());
    std::string line;
    EXPECT_TRUE(helper.Receive(&line)) << "the helper did not start";
    EXPECT_EQ(line, "ready " + std::to_string(staleBefore)) << "every stale temporary file is removed at start";
    EXPECT_TRUE(TemporaryFiles().empty());
    auto last = std::chrono::steady_clock::now();
    const auto killAt = last + std::chrono::microseconds(delayUs);
    helper.Send("go");
    auto take = [&run](const std::string& text) {
      if (text.rfind("begin ", 0) == 0) run.lastBegun = RoundNumber(text.substr(6));
      if (text.rfind("end ", 0) == 0) run.lastEnded = RoundNumber(text.substr(4));
      if (text.rfind("failed ", 0) == 0) run.failed = true;
    };
    if (rounds > 0) {
      int ended = 0;
      while (ended < rounds && !run.failed && helper.Receive(&line)) {
        take(line);
        if (line.rfind("end ", 0) != 0) continue;
        const auto now = std::chrono::steady_clock::now();
        run.roundUs.push_back(std::chrono::duration_cast<std::chrono::microseconds>(now - last).count());
        last = now;
        ++ended;
      }
    } else {
      std::this_thread::sleep_until(killAt);
    }
    helper.Kill();
    // Every line the helper wrote before it died is still in the pipe.
    while (helper.Receive(&line, 1000)) take(line);
    return run;
  }

  enginetest::TempFolder root;
  std::filesystem::path saveFolder;
};

TEST_F(SaveKillTest, AKillAtAnyMomentLeavesEverySaveFileWholeAndTheNextStartSavesAgain) {
  // The first run saves a few rounds whole: they give every file its first version, and their length
  // spreads the later kills over a whole round.
  const Run first = RunHelper(1, 0, 5);
  ASSERT_FALSE(first.failed);
  ASSERT_GE(first.lastEnded, 1u);
  std::vector<int64_t> lengths = first.roundUs;
  std::sort(lengths.begin(), lengths.end());
  const int64_t roundUs = std::max<int64_t>(lengths[lengths.size() / 2], 1000);

  uint32_t held[kFiles];
  for (int f = 0; f < kFiles; ++f) {
    held[f] = RoundOf(f);
    ASSERT_EQ(held[f], first.lastEnded) << kFileNames[f];
  }
  uint32_t next = std::max(first.lastBegun, first.lastEnded) + 1;

  // Seeded, so a failing kill can be replayed; the delays run from before the round starts to past its end.
  std::mt19937 random(20261215);
  std::uniform_int_distribution<int64_t> delay(0, roundUs + roundUs / 4);
  // Kills that took the slot's thumbnail away: from the save of the round before (the picture had just gone
  // aside), or with the round's own save in before its picture was written.
  int interrupted = 0, leftovers = 0, oldWithout = 0, newWithout = 0;
  for (int kill = 0; kill < 200; ++kill) {
    const Run run = RunHelper(next, delay(random), 0);
    ASSERT_FALSE(run.failed) << "kill " << kill << ": a save failed after the previous kill";
    const bool begun = run.lastBegun >= next;
    uint32_t now[kFiles];
    for (int f = 0; f < kFiles; ++f) {
      now[f] = RoundOf(f);
      if (f == kThumbnail) {
        ASSERT_NE(now[f], kNotLoaded) << "kill " << kill << ": " << kFileNames[f] << " does not load whole";
        // The thumbnail shows the save it stands beside, or the slot has none.
        if (now[f] != kMissing) {
          ASSERT_EQ(now[f], now[kSavedGame]) << "kill " << kill << ": " << kFileNames[kSavedGame] << " of round "
                                             << now[kSavedGame] << " stands beside the thumbnail of round " << now[f];
        }
        if (now[f] == kMissing && held[f] != kMissing)
          (begun && now[kSavedGame] == run.lastBegun ? newWithout : oldWithout) += 1;
        continue;
      }
      // Before this run's first round completes, a file holds what it held; after, the last complete round.
      const uint32_t before = run.lastEnded >= next ? run.lastEnded : held[f];
      const uint32_t writing = begun ? run.lastBegun : before;
      ASSERT_NE(now[f], kNotLoaded) << "kill " << kill << ": " << kFileNames[f] << " does not load whole";
      ASSERT_TRUE(now[f] == before || now[f] == writing)
          << "kill " << kill << ": " << kFileNames[f] << " holds round " << now[f] << ", not " << before << " or "
          << writing;
      // The round writes its files one after another: a file holds the new round only if those before it do.
      if (f > 0 && now[f] == writing && writing != before) {
        ASSERT_EQ(now[f - 1], writing) << "kill " << kill << ": " << kFileNames[f] << " is newer than "
                                       << kFileNames[f - 1];
      }
    }
    interrupted += begun && run.lastEnded < run.lastBegun;
    leftovers += !TemporaryFiles().empty();
    std::copy(now, now + kFiles, held);
    if (begun) next = run.lastBegun + 1;
  }
  // How the kills fell, for whoever reads the log; a run's spread depends on the machine, so it is not checked.
  std::printf(
      "200 kills over rounds of about %lld us: %d inside a round, %d leaving a temporary file, %d leaving the old "
      "save and %d the new one without its thumbnail\n",
      static_cast<long long>(roundUs), interrupted, leftovers, oldWithout, newWithout);

  // The last kill's leftovers go at the next start, which saves whole rounds again.
  const Run after = RunHelper(next, 0, 1);
  EXPECT_FALSE(after.failed);
  EXPECT_EQ(after.lastEnded, next);
  for (int f = 0; f < kFiles; ++f) EXPECT_EQ(RoundOf(f), next) << kFileNames[f];
}

// The last step of a slot's save moves the old thumbnail aside and renames the new save over the old one; a
// kill between the two leaves the old save whose thumbnail waits under a temporary name, which the next
// start puts back. A kill after the rename leaves the new save, which the old thumbnail must never stand
// beside: that start drops it.
TEST_F(SaveKillTest, AKillInTheLastStepOfASlotSaveLeavesTheOldSaveItsThumbnailOrTheNewOneWithoutAny) {
  struct Case {
    const char* stop;
    bool newSave;   // the kill came after the new save took the slot
    int leftovers;  // temporary files the kill leaves: the thumbnail aside, and the save's own before its rename
  };
  const Case cases[] = {{"aside", false, 2}, {"renamed", true, 1}};
  uint32_t round = 1;
  for (const Case& c : cases) {
    const Run whole = RunHelper(round, 0, 1);
    ASSERT_FALSE(whole.failed) << c.stop;
    ASSERT_EQ(whole.lastEnded, round) << c.stop;
    ASSERT_EQ(RoundOf(kThumbnail), round) << c.stop;
    const uint32_t old = round++;
    {
      platform::testing::HelperProcess writer("save-slot-until",
                                              root.Path().string() + " " + std::to_string(round) + " " + c.stop);
      ASSERT_TRUE(writer.Started());
      std::string line;
      ASSERT_TRUE(writer.Receive(&line));
      ASSERT_EQ(line, "ready 0");
      ASSERT_TRUE(writer.Receive(&line));
      ASSERT_EQ(line, "stopped") << c.stop;
      writer.Kill();
    }
    ASSERT_TRUE(std::filesystem::exists(saveFolder / "save003.bmp.old.tmp")) << c.stop;
    ASSERT_FALSE(std::filesystem::exists(saveFolder / kFileNames[kThumbnail])) << c.stop;
    ASSERT_EQ(TemporaryFiles().size(), static_cast<size_t>(c.leftovers)) << c.stop;
    ASSERT_EQ(RoundOf(kSavedGame), c.newSave ? round : old) << c.stop;

    platform::testing::HelperProcess next("save-slot-until", root.Path().string() + " 0 start");
    ASSERT_TRUE(next.Started());
    std::string line;
    ASSERT_TRUE(next.Receive(&line));
    EXPECT_EQ(line, "ready " + std::to_string(c.leftovers)) << c.stop;
    next.Send("done");
    EXPECT_EQ(next.Wait(), 0);
    EXPECT_TRUE(TemporaryFiles().empty()) << c.stop;
    EXPECT_EQ(RoundOf(kSavedGame), c.newSave ? round : old) << c.stop;
    EXPECT_EQ(RoundOf(kThumbnail), c.newSave ? kMissing : old)
        << c.stop << ": the old save keeps its thumbnail, the new one has none yet";
    ++round;
  }
}

}  // namespace
}  // namespace scriptframetest
