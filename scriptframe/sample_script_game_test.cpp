// The sample game played by its own scene scripts ("pg\..." of the built game folder) in the script frame,
// with injected clicks: logo, title, menu and every scene the menu calls, then the story's talk, saved and
// loaded again through the save and load scenes; the script sample page the menu opens, looked at and listened
// to; and the scene-script API against what the sample's scripts call.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "adventure/talk_manager.h"
#include "adventure/talk_message_manager.h"
#include "adventure/talk_msg_win_task.h"
#include "base/appframe/app_initializer.h"
#include "base/appframe/initializer_script.h"
#include "base/file/file.h"
#include "base/input/keyboard.h"
#include "base/testing/log_capture.h"
#include "graphics/graphics3d/texture_multi.h"
#include "platform/profile.h"
#include "platform/testing/audio_capture.h"
#include "platform/testing/d3d8_hooks.h"
#include "platform/testing/hooks.h"
#include "platform/text_encoding.h"
#include "platform/win_time.h"
#include "platform/win_user.h"
#include "scriptframe/execute_config_scene.h"
#include "scriptframe/execute_data_scene.h"
#include "scriptframe/execute_script_scene.h"
#include "scriptframe/execute_talk_scene.h"
#include "scriptframe/game_script.h"
#include "scriptframe/message_box_task.h"
#include "scriptframe/sound_view_scene.h"
#include "scriptframe/testing/frame_fixture.h"

namespace scriptframetest {
namespace {

// The menu's buttons, top to bottom: new game, continue, CG gallery, replay gallery, music room, settings.
constexpr int kMenuX = 456;
int MenuY(int row) { return 280 + 32 * row + 14; }
// The save and load scenes' slots: 3 x 2 frames of 200 x 160 from (40, 80).
int SlotX(int slot) { return 40 + (slot % 3) * 200 + 100; }
int SlotY(int slot) { return 80 + (slot / 3) * 160 + 80; }
// The settings screen's quit button (column 660, 120 x 28 from y 332) and the confirmation box's yes and no
// (160 x 40 at (200, 380) and (440, 380)), as cfg\ConfigScene.ini and cfg\MessageBox.ini place them.
constexpr int kQuitX = 720, kQuitY = 346;
constexpr int kYesX = 280, kNoX = 520, kBoxY = 400;
// A mix this loud (root mean square of its samples) is heard; silence is 0.
constexpr double kHeard = 300.0;

// A scene script read from the game folder as the frame reads it.
std::string ReadScript(const std::string& name) {
  VuskGameSDK4th::Base::File::CFile source;
  if (source.Load(name.c_str()) != 1) return "";
  std::string text(source.GetSize(), '\0');
  source.Read(text.data(), 1, static_cast<uint32_t>(text.size()));
  return text;
}

// A scene script's text split as the compiler reads it: the names it calls (a name followed by "(", outside
// comments and strings, less the functions it defines itself) and the values of its string literals.
struct ScriptWords {
  std::set<std::string> called, strings;
};
ScriptWords ReadWords(const std::string& text) {
  ScriptWords words;
  std::set<std::string> defined;
  std::string last;
  bool afterFunction = false;
  for (size_t i = 0; i < text.size();) {
    const char c = text[i];
    if (c == '/' && i + 1 < text.size() && text[i + 1] == '/') {
      i = text.find('\n', i);
      if (i == std::string::npos) break;
    } else if (c == '#') {
      i = text.find('\n', i);
      if (i == std::string::npos) break;
    } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
      i = text.find("*/", i + 2);
      if (i == std::string::npos) break;
      i += 2;
    } else if (c == '"' || c == '\'') {
      std::string value;
      for (++i; i < text.size() && text[i] != c; ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) ++i;
        value += text[i];
      }
      ++i;
      if (c == '"') words.strings.insert(value);
      last.clear();
    } else if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
      size_t end = i;
      while (end < text.size() && (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '_')) ++end;
      last = text.substr(i, end - i);
      if (afterFunction) defined.insert(last);
      afterFunction = last == "function";
      i = end;
    } else {
      if (c == '(' && !last.empty()) words.called.insert(last);
      if (!std::isspace(static_cast<unsigned char>(c))) last.clear(), afterFunction = false;
      ++i;
    }
  }
  for (const std::string& name : defined) words.called.erase(name);
  return words;
}

// The sample's scene scripts: "pg\main.txt", the story's entry point that cfg\init.ini names and every "pg\..."
// script a script reached names, with their texts.
std::map<std::string, std::string> SampleSceneScripts() {
  std::map<std::string, std::string> scripts;
  af::CInitializerScript init;
  init.Load("cfg\\init.ini");
  std::vector<std::string> queue = {"pg\\main.txt", init.GetString("EntryPointScriptFilename")};
  while (!queue.empty()) {
    const std::string name = queue.back();
    queue.pop_back();
    if (scripts.count(name)) continue;
    scripts[name] = ReadScript(name);
    for (const std::string& s : ReadWords(scripts[name]).strings)
      if (s.size() > 7 && s.compare(0, 3, "pg\\") == 0 && s.compare(s.size() - 4, 4, ".txt") == 0) queue.push_back(s);
  }
  return scripts;
}

class SampleScriptGameTest : public MenuFrameTest {
 protected:
  void SetUp() override {
    MenuFrameTest::SetUp();
    const std::filesystem::path folder = m_Build / "../gamedir";
    ASSERT_TRUE(std::filesystem::exists(folder / "pg.pak")) << "build the sample_packs target first";
    std::filesystem::current_path(folder);
    MakeFrame();
  }
  void StartWith(const std::string& script) {
    frame->SetStartScript(script, "scene");
    frame->Start();
  }
  /// Frames (with a click every `clickEvery` frames when it is not 0) until `done`; false after `limit`.
  bool RunUntil(const std::function<bool()>& done, int limit, int clickEvery = 0) {
    for (int i = 0; i < limit; ++i) {
      if (done()) return true;
      if (clickEvery != 0 && i % clickEvery == clickEvery - 1)
        Click(400, 300);
      else
        Frames(1);
    }
    return done();
  }
  bool At(int kind) { return !frame->IsTransition() && frame->GetSceneControl().GetSceneId() == kind; }
  bool AtScript(const std::string& script) { return At(sf::kInnerScript) && frame->GetCurrentScript() == script; }
  /// The talk scene with its message window shown.
  bool TalkShown() { return At(sf::kInnerTalk) && frame->GetTalkManager()->IsMsgWindowVisible(); }
  std::string Text() { return frame->GetTalkManager()->GetState().m_Message.m_Message.m_Text; }
  /// Clicks now and then until the talk shows its next message.
  bool NextMessage() {
    const std::string before = Text();
    return RunUntil([&] { return TalkShown() && Text() != before; }, 1200, 40);
  }
  static std::vector<std::string> Layers(const gl::TalkManagerData& state) {
    std::vector<std::string> layers;
    for (const auto& l : state.m_CgImage.m_Layers)
      if (l.m_bUse) layers.push_back(std::to_string(l.m_Id) + " " + l.m_FileName);
    std::sort(layers.begin(), layers.end());
    return layers;
  }

  const std::filesystem::path m_Build = std::filesystem::current_path();
};

// The sample as the program shows it: the test starts up as the program does, from the game folder, so the
// frame reads the screen's size (which the script sample page's particles fill) and the talk's window layout
// (its button plate) from the start-up key table.
class SampleScriptPageTest : public SampleScriptGameTest {
 protected:
  void SetUp() override {
    std::filesystem::current_path(m_Build / "../gamedir");
    m_Start = std::make_unique<af::CAppInitializer>(nullptr, nullptr, "", 1);
    SampleScriptGameTest::SetUp();
  }
  void TearDown() override {
    SampleScriptGameTest::TearDown();
    m_Start.reset();
  }

  /// This frame drawn again (nothing moves between two draws): the screen it gives.
  std::vector<uint32_t> Draw() {
    g3d::CD3DDevice* device = drawFrame->GetDevice();
    device->BeginScene();
    frame->Draw();
    device->EndScene();
    return Screen(device);
  }

  std::unique_ptr<af::CAppInitializer> m_Start;
};

TEST_F(SampleScriptGameTest, TheLogoLeadsToTheTitleTheMenuCallsEveryScreenAndANewGameStartsTheStory) {
  StartWith("pg\\main.txt");
  // A first run shows the logo screens to their end (a click does not cut them short), then the title.
  ASSERT_TRUE(RunUntil([&] { return AtScript("pg\\title.txt"); }, 700, 50));
  EXPECT_EQ(frame->GetConfigData()->GetGlobalData(1), 1) << "the logo counts as seen";
  // A click once the title is built goes to the menu.
  ASSERT_TRUE(RunUntil([&] { return AtScript("pg\\menu.txt"); }, 400, 20));
  EXPECT_EQ(RecordKinds(), std::vector<int>({sf::kInnerScript}));

  // Each button but the first calls its screen over the menu; a right click there comes back to the same menu.
  const int called[] = {sf::kInnerLoad, sf::kInnerCgView, sf::kInnerPlayView, sf::kInnerSoundView, sf::kInnerConfig};
  for (int row = 1; row <= 5; ++row) {
    const int kind = called[row - 1];
    Frames(5);
    Click(kMenuX, MenuY(row));
    ASSERT_TRUE(RunUntil([&] { return At(kind); }, 120)) << row;
    EXPECT_EQ(RecordKinds(), std::vector<int>({sf::kInnerScript, kind})) << row;
    Frames(5);
    Click(5, 5, kRight);
    ASSERT_TRUE(RunUntil([&] { return AtScript("pg\\menu.txt"); }, 120)) << row;
    EXPECT_EQ(RecordKinds(), std::vector<int>({sf::kInnerScript})) << row;
  }

  // A new game: black while the sounds fade, then the story script calls the first chapter's talk.
  Frames(5);
  Click(kMenuX, MenuY(0));
  ASSERT_TRUE(RunUntil([&] { return At(sf::kInnerTalk); }, 300));
  EXPECT_EQ(RecordKinds(), std::vector<int>({sf::kInnerScript, sf::kInnerTalk}));
  EXPECT_EQ(frame->GetGameData().GetSceneStack().front().m_ScriptFile, "pg\\story.txt");
  EXPECT_EQ(frame->GetTalkManager()->GetScriptName(), "scr\\001.txt");
  EXPECT_EQ(frame->GetGameData().GetLocalSenarioData(0), 1);
  EXPECT_EQ(frame->GetGameData().GetLocalSystemData(6), 1) << "the save slots show the first chapter";
}

// A new game from the menu is heard: the clear before the story fades every talk sound out, and the story's
// opening music and rain come after it. Voices are off; the music and the effects are heard each alone.
TEST_F(SampleScriptGameTest, ANewGameFromTheMenuHearsTheStorysMusicAndRain) {
  gl::CConfigData& settings = *frame->GetConfigData();
  settings.SetSetting(10, 0);
  StartWith("pg\\menu.txt");
  Frames(40);
  EXPECT_GT(MixLoudness(300), kHeard) << "the menu's music";
  Click(kMenuX, MenuY(0));
  gl::CTalkManager* talk = frame->GetTalkManager();
  ASSERT_TRUE(RunUntil([&] { return At(sf::kInnerTalk) && talk->IsSoundPlaying(0, 0) && talk->IsSoundPlaying(1, 0); },
                       400));
  const struct {
    const char* what;
    int music, effects;
  } alone[] = {{"the first chapter's music", 100, 0}, {"its rain", 0, 100}};
  for (const auto& a : alone) {
    settings.SetSetting(8, a.music);
    settings.SetSetting(9, a.effects);
    frame->ApplyConfig();
    EXPECT_GT(MixLoudness(400), kHeard) << a.what;
  }
}

// Every way a talk hands the game back to a menu or to another scene is heard: the scene that follows plays its
// music. The showcase's end brings back the menu, whose music faded out before the showcase and fades in again
// (and again after the music room); a chapter's end goes on to the next chapter, the last one's to the staff
// roll; the plate's title button goes through the title to the menu; a load refused at the click, or failing
// once the story has faded out for it, leaves the story playing when the page is left. Skip mode runs the talks
// through; effects and voices are off, so what is heard is music.
TEST_F(SampleScriptGameTest, EveryWayATalkHandsBackHearsTheNextScenesMusic) {
  auto talk = [&] { return frame->GetTalkManager(); };
  auto skipToMenu = [&] {
    talk()->SetSkipMode(true);
    ASSERT_TRUE(RunUntil([&] { return AtScript("pg\\menu.txt"); }, 2000));
  };
  auto chapterEnds = [&](int chapter, const std::function<bool()>& next) {
    frame->GetGameData().SetLocalSenarioData(0, chapter - 1);
    StartWith("pg\\story.txt");
    ASSERT_TRUE(RunUntil([&] { return At(sf::kInnerTalk); }, 600));
    talk()->SetSkipMode(true);
    auto ended = [&] { return frame->GetGameData().GetLocalSenarioData(0) > chapter || AtScript("pg\\story.txt"); };
    ASSERT_TRUE(RunUntil(ended, 2000));
    talk()->SetSkipMode(false);
    ASSERT_TRUE(RunUntil(next, 600));
  };
  // In the story, a save put in the first slot by `save`, the load page called over the story (`opened` runs
  // once it shows the slot), the slot clicked and, with the page still there, left.
  auto loadFromStory = [&](bool taken, const std::function<void(const std::string& file)>& save,
                           const std::function<void(const std::string& file)>& opened) {
    std::string file = sf::CExecuteDataScene::SlotFile(0, "sav");
    std::replace(file.begin(), file.end(), '\\', '/');
    std::filesystem::create_directories(std::filesystem::path(file).parent_path());
    save(file);
    frame->GetConfigData()->SetSetting(11, 4);
    Click(400, 300, kRight);
    ASSERT_TRUE(RunUntil([&] { return At(sf::kInnerLoad); }, 120));
    opened(file);
    Frames(5);
    Click(SlotX(0), SlotY(0));
    EXPECT_EQ(Scene<sf::CExecuteDataScene>(sf::kInnerLoad)->IsLoading(), taken);
    Frames(80);
    ASSERT_TRUE(At(sf::kInnerLoad)) << "the page stays";
    // The page tells the player why, until a click takes the notice away.
    EXPECT_TRUE(Scene<sf::CExecuteDataScene>(sf::kInnerLoad)->GetNotice().IsShown());
    Click(5, 5);
    Click(5, 5, kRight);
    ASSERT_TRUE(RunUntil([&] { return TalkShown(); }, 200));
  };
  const struct {
    const char* way;
    bool fresh;  // from a new frame; otherwise on from the row before
    std::function<void()> play;
  } ways[] = {
      {"the showcase's end, back to the menu", true,
       [&] {
         StartWith("pg\\menu.txt");
         Frames(40);
         Click(kMenuX, MenuY(6));
         ASSERT_TRUE(RunUntil([&] { return At(sf::kInnerTalk); }, 300));
         skipToMenu();
       }},
      {"then the music room and back to the menu", false,
       [&] {
         Click(kMenuX, MenuY(4));
         ASSERT_TRUE(RunUntil([&] { return At(sf::kInnerSoundView); }, 120));
         Frames(5);
         Click(5, 5, kRight);
         ASSERT_TRUE(RunUntil([&] { return AtScript("pg\\menu.txt"); }, 120));
       }},
      {"a chapter's end, on to the next chapter", true,
       [&] {
         chapterEnds(5, [&] { return At(sf::kInnerTalk) && talk()->GetScriptName() == "scr\\006.txt" &&
                                     talk()->IsSoundPlaying(0, 0); });
       }},
      {"the last chapter's end, on to the staff roll", true,
       [&] {
         chapterEnds(7, [&] { return AtScript("pg\\story.txt"); });
         // The chapter's own music fades out over three seconds as it ends: cut, so the staff roll's is heard.
         talk()->StopAllSound();
       }},
      {"the title button's box answered yes, through the title to the menu", true,
       [&] {
         StartWith("pg\\story.txt");
         ASSERT_TRUE(RunUntil([&] { return TalkShown(); }, 600));
         // The box the plate's title button opens (the plate itself needs the window pictures the game's
         // start-up names, which this frame has not read).
         sf::CGameScript_MessageBoxTask* box = Scene<sf::CExecuteTalkScene>(sf::kInnerTalk)->GetMessageBox();
         ASSERT_TRUE(box->Open(sf::MSGBOX_GOTOTITLE));
         box->Show();
         Frames(30);
         Click(kYesX, kBoxY);
         ASSERT_TRUE(RunUntil([&] { return AtScript("pg\\title.txt"); }, 300));
         ASSERT_TRUE(RunUntil([&] { return AtScript("pg\\menu.txt"); }, 400, 20));
       }},
      {"a load refused at the click, back to the story", true,
       [&] {
         StartWith("pg\\story.txt");
         ASSERT_TRUE(RunUntil([&] { return TalkShown() && talk()->IsSoundPlaying(0, 0); }, 600));
         loadFromStory(
             false,
             [&](const std::string& file) {
               gl::CGameData chapterGame;  // a save of the chapter game's data page: no scene to go back to
               chapterGame.m_bExists = true;
               chapterGame.GetTalkManagerData().m_ScriptName = "scr\\001.txt";
               ASSERT_TRUE(chapterGame.SaveFile(file.c_str()));
             },
             [](const std::string&) {});
       }},
      {"then a load that fails once the story faded out, back to the story", false,
       [&] {
         loadFromStory(true, [&](const std::string& file) { ASSERT_TRUE(frame->SaveGame(file.c_str())); },
                       [](const std::string& file) {
                         // Damaged after the page read it: the click is taken and the story fades out first.
                         std::ofstream(file, std::ios::binary | std::ios::trunc) << "damaged";
                       });
       }},
  };
  for (const auto& w : ways) {
    SCOPED_TRACE(w.way);
    if (w.fresh) {
      frame.reset();
      MakeFrame();
      gl::CConfigData& settings = *frame->GetConfigData();
      settings.SetSetting(9, 0);
      settings.SetSetting(10, 0);
    }
    w.play();
    if (HasFatalFailure()) return;
    Frames(30);
    const double heard = MixLoudness(300);
    EXPECT_GT(heard, kHeard);
  }
}

// Every scene with music plays it at the level the settings hold from its first frame: heard before a visit to
// the settings screen left with 取消, it is as loud as after it (the menu kept under the screen, the script
// sample page and the music room opened again from the menu, a chapter's talk under the screen its right click
// calls), and turning the music up to full there makes it louder by what the settings' step from 30 to 100 is
// worth. Effects and voices are off, so what is heard is music. The music is low, so a scene that played it at
// full before the settings were changed is heard 17 dB off, well beyond how much the loudness of a tune changes
// from one stretch of it to the next (up to 6 dB over the 1.2 s heard here).
TEST_F(SampleScriptGameTest, EachScenesMusicIsAsLoudBeforeAVisitToTheSettingsAsAfterIt) {
  constexpr int kMusic = 30;
  // The sound layer's level curve: per-mille level L is 100 x log(L + 1) / log(1001) - 100 dB.
  const double kFullOverLowDb = 100.0 * (std::log(1001.0) - std::log(kMusic * 10 + 1.0)) / std::log(1001.0);
  constexpr double kTolerance = 7.0;
  auto dB = [](double louder, double quieter) { return 20.0 * std::log10(louder / quieter); };
  // The loudness of the music over 1.2 s, after two seconds of frames on the sound's own clock: a fade-in the
  // scene started (two seconds at most in the sample) has come through.
  auto heard = [&](bool afterFades) {
    for (int i = 0; afterFades && i < 125; ++i) {
      Frames(1);
      Sleep(16);
    }
    return MixLoudness(1200);
  };
  auto settingsWithCancel = [&](const std::function<void()>& open, const std::function<bool()>& back) {
    open();
    ASSERT_TRUE(RunUntil([&] { return At(sf::kInnerConfig); }, 200));
    Frames(10);
    Click(720, 470);  // 取消 (cfg\ConfigScene.ini: 120 x 28 at (660, 456))
    ASSERT_TRUE(RunUntil(back, 200));
  };
  auto menu = [&] { return AtScript("pg\\menu.txt"); };
  auto fromMenu = [&] { settingsWithCancel([&] { Click(kMenuX, MenuY(5)); }, menu); };
  auto samplePage = [&] {
    Click(kMenuX, MenuY(7));
    ASSERT_TRUE(RunUntil([&] { return AtScript("pg\\extra.txt"); }, 200));
  };
  auto musicRoom = [&] {
    Click(kMenuX, MenuY(4));
    ASSERT_TRUE(RunUntil([&] { return At(sf::kInnerSoundView); }, 200));
    Frames(10);
    const RECT track = Scene<sf::CExecuteSoundViewScene>(sf::kInnerSoundView)->GetTrackButton(0)->GetButtonRect();
    Click((track.left + track.right) / 2, (track.top + track.bottom) / 2);
    ASSERT_TRUE(Scene<sf::CExecuteSoundViewScene>(sf::kInnerSoundView)->IsPlaying());
  };
  auto backToMenu = [&] {
    Click(5, 5, kRight);
    ASSERT_TRUE(RunUntil(menu, 200));
  };
  auto talkShownWithMusic = [&] { return TalkShown() && frame->GetTalkManager()->IsSoundPlaying(0, 0); };
  const struct {
    const char* scene;
    const char* start;
    std::function<void()> reach, visit;
  } scenes[] = {
      {"the menu", "pg\\menu.txt", [] {}, fromMenu},
      {"the script sample page", "pg\\menu.txt", samplePage,
       [&] {
         backToMenu();
         fromMenu();
         samplePage();
       }},
      {"the music room", "pg\\menu.txt",
       [&] {
         auto& heardTracks = frame->GetConfigData()->m_SoundFlag;
         std::fill(heardTracks.begin(), heardTracks.end(), 1);
         musicRoom();
       },
       [&] {
         backToMenu();
         fromMenu();
         musicRoom();
       }},
      {"the first chapter", "pg\\story.txt",
       [&] { ASSERT_TRUE(RunUntil(talkShownWithMusic, 600)); },
       [&] {
         frame->GetConfigData()->SetSetting(11, 1);  // the right click calls the settings
         settingsWithCancel([&] { Click(400, 300, kRight); }, talkShownWithMusic);
       }},
  };
  for (const auto& s : scenes) {
    SCOPED_TRACE(s.scene);
    frame.reset();
    MakeFrame();
    gl::CConfigData& settings = *frame->GetConfigData();
    settings.SetSetting(8, kMusic);
    settings.SetSetting(9, 0);
    settings.SetSetting(10, 0);
    StartWith(s.start);
    Frames(40);
    s.reach();
    if (HasFatalFailure()) return;
    const double before = heard(true);
    s.visit();
    if (HasFatalFailure()) return;
    const double after = heard(true);
    settings.SetSetting(8, 100);
    frame->ApplyConfig();
    const double full = heard(false);
    std::printf("%s: music heard at %.0f before the settings, %.0f after them, %.0f turned up to full\n", s.scene,
                before, after, full);
    EXPECT_GT(full, kHeard);
    EXPECT_NEAR(dB(before, after), 0.0, kTolerance) << "before " << before << ", after " << after;
    EXPECT_NEAR(dB(full, after), kFullOverLowDb, kTolerance) << "at " << kMusic << ": " << after << ", at 100: " << full;
  }
}

// The menu's last button plays the showcase chapter in the talk scene over the menu, and the menu is back after
// it.
TEST_F(SampleScriptGameTest, TheExtraButtonPlaysTheShowcaseOverTheMenu) {
  StartWith("pg\\menu.txt");
  Frames(40);
  Click(kMenuX, MenuY(6));
  ASSERT_TRUE(RunUntil([&] { return At(sf::kInnerTalk); }, 300));
  EXPECT_EQ(frame->GetTalkManager()->GetScriptName(), "scr\\008.txt");
  EXPECT_EQ(RecordKinds(), std::vector<int>({sf::kInnerScript, sf::kInnerTalk}));
}

// A talk played after another in the same run waits and shows its effects as the same talk does in a fresh run,
// whichever way one talk follows another: the showcase twice (clicked through, or run through with Ctrl held), a
// chapter then the showcase, the showcase then a new game, a chapter with slashes then the next chapter, a
// chapter then a game loaded from the load page. Each row starts a fresh frame, plays the first talk, then times
// items of the second on the frame clock, from the click that passes a line (or from the talk's start) until the
// next line shows, against a fresh run of the same items. Over the showcase's flash, quake, wave, mist and
// slash, what lies above the message window moves in as many frames as in a fresh run; each frame is drawn by
// the next of the rasteriser's paths (AVX-512, AVX2, baseline) in turn, and each path draws the effect moving.
TEST_F(SampleScriptGameTest, ATalkAfterAnotherWaitsAndShowsItsEffectsAsInAFreshRun) {
  const platform::RasterPathsPutBack putBack;
  constexpr int kCtrl = 0x11;
  constexpr int kWindowTop = 420;  // cfg\init.ini's "MsgWinPosY"
  constexpr int kLimit = 900;      // frames an item may take before it counts as never passing
  virtualKeys.Bind(4, &keys, kCtrl);  // the talk's skip key, as the program binds it
  gl::CTalkManager* talk = nullptr;
  auto has = [&](const char* part) { return TalkShown() && Text().find(part) != std::string::npos; };
  // Clicks now and then until the line holding `part` shows; then lets it stand, whole, for a second, so that
  // what changed before it (a picture fading in) has settled.
  auto reach = [&](const char* part) {
    ASSERT_TRUE(RunUntil([&] { return has(part); }, 12000, 3)) << part;
    for (int i = 0; i < 300 && talk->GetMessages().IsTextAppearing(); ++i) Frames(1);
    Frames(60);
  };
  auto skipTo = [&](const char* part) {
    for (int i = 0; i < 6000 && !has(part); ++i) Frames(1, {kCtrl});
  };
  auto atMenu = [&] {
    ASSERT_TRUE(RunUntil([&] { return AtScript("pg\\menu.txt"); }, 600));
    Frames(20);
  };
  auto showcase = [&] {
    Click(kMenuX, MenuY(6));
    ASSERT_TRUE(RunUntil([&] { return At(sf::kInnerTalk); }, 300));
  };
  auto showcaseToItsEnd = [&](bool ctrl) {
    showcase();
    if (ctrl)
      for (int i = 0; i < 6000 && !AtScript("pg\\menu.txt"); ++i) Frames(1, {kCtrl});
    ASSERT_TRUE(RunUntil([&] { return AtScript("pg\\menu.txt"); }, 20000, 3));
    Frames(20);
  };
  auto chapter = [&](int n) {
    frame->GetGameData().SetLocalSenarioData(0, n - 1);
    StartWith("pg\\story.txt");
  };

  struct Timed {
    int frames = 0;
    int moved[3] = {};  // by path: frames that drew above the window something else than the picture before
  };
  // Frames from now until a line holding `next` shows, with a click at (x, y) in the first when `click`; with
  // `watch`, each frame drawn by the next path and compared above the window with the picture before.
  auto timeTo = [&](const char* next, bool click, int x, int y, bool watch) {
    Timed t;
    const std::vector<uint32_t> still = watch ? Screen(drawFrame->GetDevice()) : std::vector<uint32_t>();
    mouse.x = x, mouse.y = y;
    for (; t.frames < kLimit && !has(next); ++t.frames) {
      const int path = t.frames % 3;
      if (watch) platform::UseRasterPathsForTesting(platform::kEveryRasterPath[path].paths);
      Frames(1, click && t.frames == 0 ? std::set<int>{kLeft} : std::set<int>{});
      if (!watch) continue;
      const std::vector<uint32_t> now = Screen(drawFrame->GetDevice());
      int changed = 0;
      for (size_t i = 0; i < static_cast<size_t>(kWindowTop) * transitiontest::kScreenWidth; ++i)
        changed += now[i] != still[i];
      t.moved[path] += changed > 400;
    }
    platform::UseRasterPathsForTesting(platform::RasterPaths::kAll);
    return t;
  };

  // The items timed: a line (empty: the talk's start) and the line after it.
  struct Item {
    const char* line;
    const char* next;
  };
  const std::vector<Item> kShowcase = {{"-1「Trans_Flush」", "0「Trans_None」"},
                                       {"揺れ (beginshake)", "波のゆがみ"},
                                       {"波のゆがみ", "霧 (beginfog)"},
                                       {"霧 (beginfog)", "古いフィルムの粒"},
                                       {"太刀筋 0", "太刀筋 1"}};
  const std::vector<Item> kNewGame = {{"", "バスを降りると"}};
  const std::vector<Item> kLastChapter = {{"", "夜が明けた"}, {"ポケットの中で", "灯をつなぐ"}};
  const std::vector<Item> kLoaded = {kLastChapter[1]};
  auto clickThrough = [&](const Item& item, bool watch) {
    reach(item.line);
    return timeTo(item.next, true, 400, 300, watch);
  };
  // The showcase's items clicked through, with Ctrl held from the effects to the line before the slashes.
  auto timeShowcase = [&] {
    showcase();
    std::vector<Timed> t;
    for (const Item& item : kShowcase) {
      if (&item == &kShowcase.back()) skipTo("嵐の夜に見せた太刀筋");
      t.push_back(clickThrough(item, true));
    }
    return t;
  };
  auto timeNewGame = [&] { return std::vector<Timed>{timeTo(kNewGame[0].next, true, kMenuX, MenuY(0), false)}; };
  std::string slot = sf::CExecuteDataScene::SlotFile(0, "sav");
  std::replace(slot.begin(), slot.end(), '\\', '/');
  // The last chapter from its start; the fresh run saves the game at its last line but one, for the load.
  auto timeLastChapter = [&](bool save) {
    EXPECT_TRUE(RunUntil([&] { return talk->GetScriptName() == "scr\\007.txt"; }, 600));
    std::vector<Timed> t = {timeTo(kLastChapter[0].next, false, 400, 300, false)};
    reach(kLastChapter[1].line);
    if (save) {
      std::filesystem::create_directories(std::filesystem::path(slot).parent_path());
      EXPECT_TRUE(frame->SaveGame(slot.c_str()));
    }
    t.push_back(clickThrough(kLastChapter[1], false));
    return t;
  };

  const struct {
    const char* pairing;
    bool fresh;  // the fresh run the rows after it are held to
    const std::vector<Item>* items;
    std::function<std::vector<Timed>()> play;  // from a new frame: the first talk, then the second timed
  } kRows[] = {
      {"the showcase", true, &kShowcase,
       [&] {
         StartWith("pg\\menu.txt");
         atMenu();
         return timeShowcase();
       }},
      {"the showcase twice, clicked through", false, &kShowcase,
       [&] {
         StartWith("pg\\menu.txt");
         atMenu();
         showcaseToItsEnd(false);
         return timeShowcase();
       }},
      {"the showcase run through with Ctrl held, then again", false, &kShowcase,
       [&] {
         StartWith("pg\\menu.txt");
         atMenu();
         showcaseToItsEnd(true);
         return timeShowcase();
       }},
      {"a chapter with slashes, then through the title to the showcase", false, &kShowcase,
       [&] {
         chapter(6);
         reach("わたしはレンズの前に立ち");
         // The box the plate's title button opens (the plate needs the window pictures of the game's start-up).
         sf::CGameScript_MessageBoxTask* box = Scene<sf::CExecuteTalkScene>(sf::kInnerTalk)->GetMessageBox();
         EXPECT_TRUE(box->Open(sf::MSGBOX_GOTOTITLE));
         box->Show();
         Frames(30);
         Click(kYesX, kBoxY);
         EXPECT_TRUE(RunUntil([&] { return AtScript("pg\\title.txt"); }, 300));
         EXPECT_TRUE(RunUntil([&] { return AtScript("pg\\menu.txt"); }, 400, 20));
         atMenu();
         return timeShowcase();
       }},
      {"a new game", true, &kNewGame,
       [&] {
         StartWith("pg\\menu.txt");
         atMenu();
         return timeNewGame();
       }},
      {"the showcase, then a new game", false, &kNewGame,
       [&] {
         StartWith("pg\\menu.txt");
         atMenu();
         showcaseToItsEnd(true);
         return timeNewGame();
       }},
      {"the last chapter", true, &kLastChapter,
       [&] {
         chapter(7);
         return timeLastChapter(true);
       }},
      {"a chapter with slashes, then the next chapter", false, &kLastChapter,
       [&] {
         chapter(6);
         reach("影はほどけて");
         Click(400, 300);
         return timeLastChapter(false);
       }},
      {"a chapter with slashes, then a game loaded from the load page", false, &kLoaded,
       [&] {
         chapter(6);
         reach("わたしはレンズの前に立ち");
         frame->GetConfigData()->SetSetting(11, 4);
         Click(400, 300, kRight);
         EXPECT_TRUE(RunUntil([&] { return At(sf::kInnerLoad); }, 120));
         Frames(5);
         Click(SlotX(0), SlotY(0));
         return std::vector<Timed>{clickThrough(kLoaded[0], false)};
       }},
  };
  std::map<std::string, Timed> freshRun;  // by item
  for (const auto& row : kRows) {
    SCOPED_TRACE(row.pairing);
    frame.reset();
    MakeFrame();
    talk = frame->GetTalkManager();
    const std::vector<Timed> timed = row.play();
    if (HasFatalFailure()) return;
    ASSERT_EQ(timed.size(), row.items->size());
    for (size_t i = 0; i < timed.size(); ++i) {
      const Item& item = (*row.items)[i];
      const std::string key = std::string(item.line) + " -> " + item.next;
      SCOPED_TRACE(platform::SjisToUtf8(key));
      const Timed& t = timed[i];
      std::printf("%s%s: %s: %d frames (%.2f s)", row.fresh ? "fresh, " : "", row.pairing,
                  platform::SjisToUtf8(key).c_str(), t.frames, t.frames / 60.0);
      if (row.items == &kShowcase)
        std::printf(", moving above the window in %d, %d and %d of them", t.moved[0], t.moved[1], t.moved[2]);
      std::printf("\n");
      if (row.fresh) freshRun[key] = t;
      const Timed& f = freshRun.at(key);
      EXPECT_LT(t.frames, kLimit) << "the line passes";
      EXPECT_NEAR(t.frames, f.frames, 6) << "the wait runs as in a fresh run";
      if (row.items != &kShowcase) continue;
      for (int p = 0; p < 3; ++p) {
        EXPECT_GE(t.moved[p], 5) << platform::kEveryRasterPath[p].name << ": the effect moves above the window";
        EXPECT_GE(t.moved[p], f.moved[p] * 3 / 4) << platform::kEveryRasterPath[p].name << ": for as long as in a fresh run";
      }
    }
  }
}

// The menu has no quit button of its own: its settings screen's quit button asks with the confirmation box,
// whose no leaves the game running, and whose yes fades the screen out and ends the application.
TEST_F(SampleScriptGameTest, TheMenusSettingsScreenQuitsTheGameOnceTheBoxIsAnswered) {
  StartWith("pg\\menu.txt");
  Frames(40);
  Click(kMenuX, MenuY(5));
  ASSERT_TRUE(RunUntil([&] { return At(sf::kInnerConfig); }, 120));
  auto* scene = Scene<sf::CExecuteConfigScene>(sf::kInnerConfig);
  ASSERT_NE(scene, nullptr);
  for (const int answer : {kNoX, kYesX}) {
    Frames(5);
    Click(kQuitX, kQuitY);
    Frames(30);
    ASSERT_TRUE(scene->GetMessageBox()->IsShown()) << "the box asks first";
    EXPECT_FALSE(scene->IsExiting());
    Click(answer, kBoxY);
    Frames(10);
    EXPECT_EQ(scene->IsExiting(), answer == kYesX);
    if (answer == kNoX) {
      EXPECT_FALSE(scene->GetMessageBox()->IsShown());
    }
  }
  EXPECT_EQ(app.quits, 0) << "the screen fades out before the game ends";
  ASSERT_TRUE(RunUntil([&] { return app.quits > 0; }, 240));
  EXPECT_EQ(app.quits, 1);
}

// Past the last chapter the story shows the staff roll (which a first reading cannot cut short) and goes back to
// the title with a fresh game record.
TEST_F(SampleScriptGameTest, AfterTheLastChapterTheStaffRollLeadsBackToTheTitle) {
  frame->GetGameData().SetLocalSenarioData(0, 7);
  StartWith("pg\\story.txt");
  Frames(300);
  Click(400, 300);
  EXPECT_EQ(frame->GetCurrentScript(), "pg\\story.txt") << "still in the staff roll";
  ASSERT_TRUE(RunUntil([&] { return AtScript("pg\\title.txt"); }, 2000));
  EXPECT_EQ(frame->GetConfigData()->GetGlobalData(2), 1) << "the staff roll counts as seen";
  EXPECT_EQ(frame->GetGameData().GetLocalSenarioData(0), 0);
  EXPECT_EQ(RecordKinds(), std::vector<int>({sf::kInnerScript}));
}

// Every picture, sound and script the scene scripts name (as "folder\\file" in their text) is in the game
// folder, loose or packed: a script does not complain about a file it cannot load, it just shows nothing.
TEST_F(SampleScriptGameTest, EveryFileTheScenesNameIsInTheGameFolder) {
  namespace file = VuskGameSDK4th::Base::File;
  int named = 0;
  const std::map<std::string, std::string> scripts = SampleSceneScripts();
  EXPECT_EQ(scripts.size(), 5u) << "main, title, menu, story and the script sample";
  for (const auto& [script, text] : scripts) {
    EXPECT_FALSE(text.empty()) << script;
    const std::regex name("\"([A-Za-z0-9_]+)\\\\\\\\([^\"\\\\]+\\.[a-z]+)\"");
    for (std::sregex_iterator it(text.begin(), text.end(), name), end; it != end; ++it) {
      const std::string path = (*it)[1].str() + "\\" + (*it)[2].str();
      file::CFile named_file;
      EXPECT_EQ(named_file.Load(path.c_str()), 1) << path << " named in " << script;
      ++named;
    }
  }
  EXPECT_GE(named, 10) << "the scripts' file names were found";
}

TEST_F(SampleScriptGameTest, ATalkSavedInASlotComesBackFromTheLoadSceneWithItsPicturesTextAndMusic) {
  StartWith("pg\\story.txt");
  ASSERT_TRUE(RunUntil([&] { return TalkShown(); }, 600));
  // A few lines into the first chapter, so the scene has its place, people and music.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(NextMessage()) << i;
  Frames(60);
  gl::CTalkManager* talk = frame->GetTalkManager();
  const gl::TalkManagerData saved = talk->GetState();
  ASSERT_FALSE(saved.m_Message.m_Message.m_Text.empty());
  ASSERT_FALSE(Layers(saved).empty());

  // The right click set to the save scene; the first slot saves at once, with the thumbnail.
  frame->GetConfigData()->SetSetting(11, 3);
  Click(400, 300, kRight);
  ASSERT_TRUE(RunUntil([&] { return At(sf::kInnerSave); }, 120));
  Frames(5);
  Click(SlotX(0), SlotY(0));
  Frames(2);
  auto* scene = Scene<sf::CExecuteDataScene>(sf::kInnerSave);
  ASSERT_NE(scene, nullptr);
  std::string file = sf::CExecuteDataScene::SlotFile(0, "bmp");
  std::replace(file.begin(), file.end(), '\\', '/');
  EXPECT_TRUE(std::filesystem::exists(file)) << file;
  ASSERT_TRUE(scene->GetThumbnail(0)->IsLoaded());
  int w = 0, h = 0;
  scene->GetThumbnail(0)->GetCellSize(w, h);
  EXPECT_EQ(w, 160);
  EXPECT_EQ(h, 120);
  EXPECT_EQ(scene->GetThumbnail(0)->GetPosX(), 50);
  EXPECT_EQ(scene->GetThumbnail(0)->GetPosY(), 90);

  // Back in the talk, the story reads on; then the load scene brings the saved moment back.
  Click(5, 5, kRight);
  ASSERT_TRUE(RunUntil([&] { return TalkShown(); }, 200));
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(NextMessage()) << i;
  ASSERT_NE(talk->GetState().m_Message.m_Message.m_Text, saved.m_Message.m_Message.m_Text);
  frame->GetConfigData()->SetSetting(11, 4);
  Click(400, 300, kRight);
  ASSERT_TRUE(RunUntil([&] { return At(sf::kInnerLoad); }, 120));
  Frames(5);
  scene = Scene<sf::CExecuteDataScene>(sf::kInnerLoad);
  ASSERT_NE(scene, nullptr);
  EXPECT_TRUE(scene->GetThumbnail(0)->IsLoaded());
  Click(SlotX(0), SlotY(0));
  ASSERT_TRUE(RunUntil([&] { return At(sf::kInnerTalk); }, 300));
  Frames(30);

  EXPECT_EQ(RecordKinds(), std::vector<int>({sf::kInnerScript, sf::kInnerTalk}));
  const gl::TalkManagerData loaded = talk->GetState();
  EXPECT_EQ(loaded.m_ScriptName, "scr\\001.txt");
  EXPECT_EQ(loaded.m_Message.m_Message.m_Text, saved.m_Message.m_Message.m_Text);
  EXPECT_EQ(loaded.m_Message.m_Message.m_Name, saved.m_Message.m_Message.m_Name);
  EXPECT_EQ(Layers(loaded), Layers(saved));
  EXPECT_EQ(loaded.m_Sound.m_Sound[0][0].m_FileName, saved.m_Sound.m_Sound[0][0].m_FileName);
  EXPECT_FALSE(loaded.m_Sound.m_Sound[0][0].m_FileName.empty()) << "the chapter's music";
  // The load faded the story's sounds out; the loaded story's music and rain are heard again.
  EXPECT_GT(MixLoudness(500), kHeard);

  // When the chapter ends, the story script below the talk goes on to the second chapter.
  EXPECT_EQ(frame->GetGameData().GetLocalSenarioData(0), 1);
}


// Every function of the scene-script API (the host's table, which the reference for game authors is written
// from) is called by some scene script of the sample, so an author finds each one at work.
TEST_F(SampleScriptGameTest, TheSampleScriptsCallEveryFunctionOfTheScriptApi) {
  const std::map<std::string, std::string> scripts = SampleSceneScripts();
  ASSERT_TRUE(scripts.count("pg\\extra.txt")) << "the menu reaches the script sample";
  std::set<std::string> called;
  for (const auto& [name, text] : scripts) {
    ASSERT_FALSE(text.empty()) << name;
    const ScriptWords words = ReadWords(text);
    called.insert(words.called.begin(), words.called.end());
  }
  size_t functions = 0;
  for (const sf::ScriptFunctionInfo& f : sf::CGameScript::GetFunctionTable()) {
    ++functions;
    EXPECT_TRUE(called.count(f.name)) << f.name << " is called by no sample script";
  }
  EXPECT_GT(functions, 120u);
}

// The sample's keyboard for the page's key input: the fixture's keys, as a keyboard.
class PageKeyboard : public in::IKeyboard {
 public:
  explicit PageKeyboard(FixtureKeys* keys) : m_keys(keys) {}
  bool Update() override { return true; }
  bool IsDown(int code) override { return m_keys->IsDown(code); }
  bool IsPressed(int code) override { return m_keys->IsPressed(code); }
  bool IsReleased(int code) override { return m_keys->IsReleased(code); }
  int GetState(int code) override { return IsPressed(code) ? 1 : IsReleased(code) ? 3 : IsDown(code) ? 2 : 0; }
  void DisableForTime(DWORD) override {}
  void DisableForFrames(DWORD) override {}
  bool IsDisabled() override { return false; }
  bool IsValid() override { return true; }

 private:
  FixtureKeys* m_keys;
};

// The mix of the next `ms` milliseconds, interleaved left and right.
std::vector<int16_t> Listen(int ms) {
  platform::testing::SetAudioCaptureForTesting(44100 * static_cast<size_t>(ms) / 1000);
  Sleep(static_cast<DWORD>(ms));
  std::vector<int16_t> mix = platform::testing::TakeAudioCaptureForTesting();
  platform::testing::SetAudioCaptureForTesting(0);
  return mix;
}
// The root mean square of one channel (0 left, 1 right) of a mix.
double Rms(const std::vector<int16_t>& mix, int channel) {
  double sum = 0;
  size_t n = 0;
  for (size_t i = static_cast<size_t>(channel); i < mix.size(); i += 2, ++n) sum += static_cast<double>(mix[i]) * mix[i];
  return n == 0 ? 0.0 : std::sqrt(sum / static_cast<double>(n));
}

// The menu's "スクリプト見本" opens the script sample page: its six panels move as their scripts make them (the
// divided flag and its shadow, the counters, the random and circling stars, the breathing button and the
// sound's position mark) while the key panel stands still; the arrow keys move the gull, the mouse moves its
// mark, the message-box button asks and its answer brings out the particles over the page; the sound buttons
// pause the music, pan it, slow it down and quieten it, as the mix shows; a right click goes back to the menu.
TEST_F(SampleScriptGameTest, TheScriptSamplePageShowsAndPlaysEveryKindOfFunction) {
  PageKeyboard keyboard(&keys);
  frame->SetKeyboard(&keyboard);
  std::vector<std::string> boxes;
  platform::SetMessageBoxHandlerForTesting([&](HWND, const char* text, const char*, UINT type) {
    boxes.push_back(text);
    return (type & MB_YESNO) != 0 ? IDYES : IDOK;
  });
  struct Reset {
    ~Reset() { platform::SetMessageBoxHandlerForTesting(nullptr); }
  } reset;
  StartWith("pg\\menu.txt");
  Frames(40);
  Click(kMenuX, MenuY(7));
  ASSERT_TRUE(RunUntil([&] { return AtScript("pg\\extra.txt"); }, 200));
  EXPECT_EQ(RecordKinds(), std::vector<int>({sf::kInnerScript, sf::kInnerScript}));
  // The mouse rests on the page's title bar, over no panel.
  mouse.x = 400, mouse.y = 20;
  Frames(40);
  g3d::CD3DDevice* device = drawFrame->GetDevice();
  // Pixels of panel k (as the page's picture frames them) that differ between two screens.
  auto changed = [](const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, int k) {
    const int x0 = 8 + (k % 3) * 264, y0 = 48 + (k / 3) * 276;
    int n = 0;
    for (int y = y0; y < y0 + 268; ++y)
      for (int x = x0; x < x0 + 256; ++x) {
        const size_t i = static_cast<size_t>(y) * transitiontest::kScreenWidth + x;
        n += (a[i] & 0xFFFFFF) != (b[i] & 0xFFFFFF);
      }
    return n;
  };
  auto brightness = [](const std::vector<uint32_t>& screen) {
    double sum = 0;
    for (uint32_t p : screen) sum += ((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF);
    return sum / static_cast<double>(screen.size());
  };
  const std::vector<uint32_t> start = Screen(device);
  // A third of a second, in frames and in time: the sound's position mark follows the tune as it plays.
  for (int i = 0; i < 20; ++i) {
    Frames(1);
    Sleep(16);
  }
  const std::vector<uint32_t> later = Screen(device);
  for (int k : {0, 1, 2, 4, 5}) EXPECT_GT(changed(start, later, k), 200) << "panel " << k << " moves by itself";
  EXPECT_EQ(changed(start, later, 3), 0) << "the key panel waits for keys";

  // Keys and the mouse.
  Frames(20, {0x27});  // VK_RIGHT held
  const std::vector<uint32_t> moved = Screen(device);
  EXPECT_GT(changed(later, moved, 3), 200) << "the gull flies right";
  mouse.x = 130, mouse.y = 460;
  Frames(2);
  EXPECT_GT(changed(moved, Screen(device), 3), 200) << "the mark follows the mouse";

  // The message box, answered yes: light over the whole page.
  const double dark = brightness(Screen(device));
  Click(272 + 68 + 60, 324 + 70 + 14);
  Frames(30);
  ASSERT_EQ(boxes.size(), 1u) << "the message-box button asks";
  EXPECT_NE(boxes[0].find("MessageBox"), std::string::npos) << boxes[0];
  EXPECT_GT(brightness(Screen(device)), dark + 0.5) << "the particles light the page";

  // The sound: audible, silent while paused, louder on the right once panned there, quieter at its low volume.
  const std::vector<int16_t> playing = Listen(300);
  const double level = Rms(playing, 0) + Rms(playing, 1);
  EXPECT_GT(level, 500.0) << "the page's music plays";
  auto soundButton = [&](int column, int row) { Click(536 + 8 + 120 * column + 60, 324 + 150 + 36 * row + 14); };
  soundButton(0, 0);  // 一時停止
  Frames(5);
  EXPECT_LT(Rms(Listen(200), 0), 0.02 * level) << "paused";
  soundButton(0, 0);  // again: on
  Frames(5);
  EXPECT_GT(Rms(Listen(200), 0), 100.0) << "playing again";
  // Half as fast again: the speed mark, drawn at the size GetFrequencySound gives, grows.
  auto speedMark = [&] {
    const std::vector<uint32_t> screen = Screen(device);
    return std::vector<uint32_t>(screen.begin() + 400 * transitiontest::kScreenWidth,
                                 screen.begin() + 452 * transitiontest::kScreenWidth);
  };
  const std::vector<uint32_t> ownSpeed = speedMark();
  soundButton(0, 1);  // 速さ
  Frames(2);
  const std::vector<uint32_t> faster = speedMark();
  size_t grown = 0;
  for (size_t i = 0; i < faster.size(); ++i) grown += (faster[i] & 0xFFFFFF) != (ownSpeed[i] & 0xFFFFFF);
  EXPECT_GT(grown, 100u) << "the speed mark grows";
  EXPECT_GT(Rms(Listen(300), 0), 100.0) << "playing faster";
  soundButton(0, 1);  // again: its own speed
  Frames(5);
  // The pan and the fade run on the sound's own clock while the page's frames go on: the mix is heard again
  // until they have come through, for a few seconds at most, as a busy machine may run the frames late.
  const auto listenUntil = [&](int frames, const std::function<bool(const std::vector<int16_t>&)>& done) {
    std::vector<int16_t> mix;
    for (int tries = 0; tries < 10; ++tries) {
      for (int i = 0; i < frames; ++i) {
        Frames(1);
        Sleep(16);
      }
      mix = Listen(300);
      if (done(mix)) break;
      frames = 10;
    }
    return mix;
  };
  soundButton(1, 0);  // 左右: to the right over a second
  const std::vector<int16_t> panned =
      listenUntil(80, [&](const std::vector<int16_t>& mix) { return Rms(mix, 1) > 3.0 * Rms(mix, 0); });
  EXPECT_GT(Rms(panned, 1), 3.0 * Rms(panned, 0)) << "panned right";
  soundButton(1, 1);  // 音量: down to 30 over 0.8 s
  const double loud = Rms(panned, 0) + Rms(panned, 1);
  const std::vector<int16_t> quiet =
      listenUntil(70, [&](const std::vector<int16_t>& mix) { return Rms(mix, 0) + Rms(mix, 1) < 0.6 * loud; });
  EXPECT_LT(Rms(quiet, 0) + Rms(quiet, 1), 0.6 * loud) << "quieter";

  // Back to the menu.
  Click(5, 5, kRight);
  ASSERT_TRUE(RunUntil([&] { return AtScript("pg\\menu.txt"); }, 200));
  EXPECT_EQ(RecordKinds(), std::vector<int>({sf::kInnerScript}));
}

// The script sample page as a player sees it, each way the rasteriser can draw it (AVX-512, AVX2, baseline): its
// stars (the counters' four and the shadow, the random and the circling star, the mouse's mark, the sound's
// marks) add light and take none, so drawn with them the page is darker than drawn with their brightness at 0
// nowhere but at the odd pixel under a star's soft edge; and "光の粒" brings particles of light over the whole page, rising from its bottom edge: drawn with and
// without them, they light plenty of pixels in every third of the screen, across and down. The page is written
// as "script_sample_page.bmp" (and with its particles "script_sample_page_particles.bmp") into the build's menu
// screenshot folder, for people to look at.
TEST_F(SampleScriptPageTest, TheStarsAndTheParticlesShowOnEveryRasterPath) {
  const platform::RasterPathsPutBack putBack;
  StartWith("pg\\menu.txt");
  Frames(40);
  Click(kMenuX, MenuY(7));
  ASSERT_TRUE(RunUntil([&] { return AtScript("pg\\extra.txt"); }, 200));
  // The mouse rests in the key panel, where its mark follows it.
  mouse.x = 150, mouse.y = 470;
  Frames(40);
  auto* scene = Scene<sf::CExecuteScriptScene>(sf::kInnerScript);
  ASSERT_NE(scene, nullptr);
  sf::CGameScript& script = scene->GetScript();
  auto luminance = [](uint32_t p) {
    return (((p >> 16) & 0xFF) * 30 + ((p >> 8) & 0xFF) * 59 + (p & 0xFF) * 11) / 100;
  };
  auto shot = [&](const std::vector<uint32_t>& screen, const std::string& name) {
    enginetest::WriteBmpFile(m_Build / "../menu_screenshots", name, transitiontest::kScreenWidth,
                             transitiontest::kScreenHeight, screen);
  };

  // The stars.
  std::vector<sf::CGameScript_SpriteTask*> stars;
  for (const auto& e : script.GetSpritePool().GetEntries())
    if (!e.removed && (e.id == 30 || e.id == 31 || e.id == 32 || e.id == 33 || e.id == 34 || e.id == 40 ||
                       e.id == 41 || e.id == 52 || e.id == 81 || e.id == 82))
      stars.push_back(e.task);
  ASSERT_EQ(stars.size(), 10u);
  for (const auto& p : platform::kEveryRasterPath) {
    SCOPED_TRACE(p.name);
    platform::UseRasterPathsForTesting(p.paths);
    const std::vector<uint32_t> with = Draw();
    std::vector<int> brights;
    for (sf::CGameScript_SpriteTask* star : stars) brights.push_back(star->GetBright()), star->SetBright(0);
    const std::vector<uint32_t> without = Draw();
    for (size_t i = 0; i < stars.size(); ++i) stars[i]->SetBright(brights[i]);
    ASSERT_EQ(with.size(), without.size());
    size_t darker = 0, lighter = 0;
    for (size_t i = 0; i < with.size(); ++i) {
      darker += luminance(with[i]) + 12 < luminance(without[i]);
      lighter += luminance(with[i]) > luminance(without[i]) + 12;
    }
    std::printf("%s: the stars light %zu pixels and darken %zu\n", p.name, lighter, darker);
    // A star's soft edge may dim the odd brighter pixel it lies over (where the stars stand now depends on the
    // frames the page took to start and on what drew random numbers before); a star on a dark square darkens
    // hundreds.
    EXPECT_LT(darker, 32u) << "the stars take no light from the page";
    EXPECT_GT(lighter, 10u * 100u) << "ten stars shine";
    if (p.paths == platform::RasterPaths::kAll) shot(with, "script_sample_page");
  }

  // 光の粒, pushed down: its particles over the whole page, pulsing. Over one beat of the pulse (about 170 frames)
  // the page dims them to its lowest brightness, and they show plainly at that too.
  Click(272 + 68 + 60, 324 + 170 + 14);
  Frames(2);
  sf::CGameScript_ParticleSpriteTask* particles = nullptr;
  for (const auto& e : script.GetParticleSpritePool().GetEntries())
    if (!e.removed && e.id == 90) particles = e.task;
  ASSERT_NE(particles, nullptr) << "光の粒 brings the particles out";
  int dimmest = 255;
  for (int i = 0; i < 180; ++i) {
    Frames(1);
    dimmest = std::min(dimmest, particles->GetBright());
  }
  shot(Draw(), "script_sample_page_particles");
  const int bright = particles->GetBright();
  for (const auto& p : platform::kEveryRasterPath) {
    SCOPED_TRACE(p.name);
    platform::UseRasterPathsForTesting(p.paths);
    particles->SetBright(dimmest);
    const std::vector<uint32_t> with = Draw();
    particles->SetBright(0);
    const std::vector<uint32_t> without = Draw();
    particles->SetBright(bright);
    size_t lit = 0;
    size_t across[3] = {}, down[3] = {};
    for (int y = 0; y < transitiontest::kScreenHeight; ++y)
      for (int x = 0; x < transitiontest::kScreenWidth; ++x) {
        const size_t i = static_cast<size_t>(y) * transitiontest::kScreenWidth + x;
        if (luminance(with[i]) <= luminance(without[i]) + 12) continue;
        ++lit;
        ++across[x * 3 / transitiontest::kScreenWidth];
        ++down[y * 3 / transitiontest::kScreenHeight];
      }
    std::printf("%s: %zu particles at brightness %d light %zu pixels (thirds across %zu %zu %zu, down %zu %zu %zu)\n",
                p.name, particles->GetParticles().size(), dimmest, lit, across[0], across[1], across[2], down[0],
                down[1], down[2]);
    EXPECT_GT(lit, 2000u) << "the particles show plainly";
    for (int k = 0; k < 3; ++k) {
      EXPECT_GT(across[k], 300u) << "third " << k << " across";
      EXPECT_GT(down[k], 300u) << "third " << k << " down";
    }
  }
}

// A message box that no one can see (the display cannot show it, or no screen shows the windows) is answered
// with its default button in the player's place, and the run log says so: the page's "メッセージ" asks with
// the script's "MessageBox"; the log names the box and the answer taken, and the page goes on with that answer.
// The buttons the story's talk has nothing for (quick save, quick load, going back to a choice) are drawn
// disabled on the risen plate, on every raster path, while Save and the others stand ready; the cursor on them
// plays no sound and shows no label, and a click on them plays nothing, saves nothing and leaves the story as
// it was.
TEST_F(SampleScriptPageTest, TheTalksButtonsWithNothingToDoAreGreyedAndTakeNeitherTheCursorNorAClick) {
  constexpr int kSave = 0, kQuickSave = 2, kQuickLoad = 3, kBackSelection = 4, kStripY = 596;
  constexpr int kNormal = 0, kDisabled = 4;
  // The cursor, click and cancel sounds, which the game gives the frame.
  ASSERT_TRUE(frame->LoadHoverSound("sys\\004.ogg"));
  ASSERT_TRUE(frame->LoadClickSound("sys\\001.ogg"));
  ASSERT_TRUE(frame->LoadCancelSound("sys\\002.ogg"));
  StartWith("pg\\story.txt");
  ASSERT_TRUE(RunUntil([&] { return TalkShown(); }, 600));
  gl::CTalkManager* talk = frame->GetTalkManager();
  auto& messages = talk->GetMessages();
  ASSERT_TRUE(RunUntil([&] {
    return !messages.IsWindowMoving() && messages.IsTextVisible() && !messages.IsTextAppearing();
  }, 2000));
  auto& window = messages.GetWindowTask();
  auto button = [&](int id) { return window.GetButton(messages.GetButtonIndex(id)); };
  auto centre = [&](int id) {
    int l = 0, t = 0, r = 0, b = 0;
    button(id)->GetRect(l, t, r, b);
    return POINT{(l + r) / 2, (t + b) / 2};
  };
  // Which of its five looks (0 normal, 1 under the cursor, 2 pushed, 3 pushed under the cursor, 4 disabled) a
  // plate button shows on `screen`: the cell of its picture ("obj\h_001_0NN.bmp" of the sample, one for each
  // id) that the screen shows on nearly every pixel where the button stands, or -1.
  auto lookShown = [&](const std::vector<uint32_t>& screen, int id) {
    const std::string file = "obj\\h_001_0" + std::string(id < 10 ? "0" : "") + std::to_string(id) + ".bmp";
    g3d::CTextureMulti picture;
    EXPECT_TRUE(picture.Load(file.c_str(), D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false)) << file;
    int w = 0, h = 0, l = 0, t = 0, r = 0, b = 0;
    button(id)->GetSize(w, h);
    button(id)->GetRect(l, t, r, b);
    auto near = [](uint32_t a, uint32_t b) {
      for (int shift = 0; shift < 24; shift += 8)
        if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > 3) return false;
      return true;
    };
    for (int look = 0; look < 5; ++look) {
      int same = 0;
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
          same += near(screen[static_cast<size_t>(t + y) * transitiontest::kScreenWidth + static_cast<size_t>(l + x)],
                       picture.GetPixel(look * w + x, y));
      if (same >= w * h * 95 / 100) return look;
    }
    return -1;
  };
  const std::vector<int> idle = {kQuickSave, kQuickLoad, kBackSelection};

  // The plate risen, the cursor on its strip below the buttons.
  mouse.x = centre(kSave).x, mouse.y = kStripY;
  Frames(20);
  const platform::RasterPathsPutBack putBack;
  for (const auto& [path, name] : platform::kEveryRasterPath) {
    SCOPED_TRACE(name);
    platform::UseRasterPathsForTesting(path);
    const std::vector<uint32_t> screen = Draw();
    for (int id : idle) EXPECT_EQ(lookShown(screen, id), kDisabled) << id;
    for (int id = kSave; id <= 10; ++id) {
      if (std::find(idle.begin(), idle.end(), id) != idle.end()) continue;
      EXPECT_EQ(lookShown(screen, id), kNormal) << id;
    }
  }
  platform::UseRasterPathsForTesting(platform::RasterPaths::kAll);

  // The story's music and rain stopped: what the mix holds from here on, the buttons played.
  talk->StopAllSound();
  talk->StopVoice();
  talk->StopMultiVoice();
  // What was mixed before the stop may still come out for a moment.
  double left = 1.0;
  for (int i = 0; i < 20 && left != 0.0; ++i) left = MixLoudness(100);
  ASSERT_EQ(left, 0.0);
  const std::string shown = Text();
  const size_t logged = messages.GetState().m_Log.size();
  const std::vector<int> records = RecordKinds();
  auto dataFiles = [&] {
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.Path() / "user"))
      files.push_back(entry.path().string());
    std::sort(files.begin(), files.end());
    return files;
  };
  const std::vector<std::string> files = dataFiles();
  StartListening(60000);
  for (int id : idle) {
    SCOPED_TRACE(id);
    const POINT p = centre(id);
    mouse.x = p.x, mouse.y = p.y;
    Frames(3);
    ASSERT_NE(window.GetHover(messages.GetButtonIndex(id)), nullptr);
    EXPECT_FALSE(window.GetHover(messages.GetButtonIndex(id))->IsVisible()) << "no label";
    Click(p.x, p.y);
    Frames(3);
    EXPECT_TRUE(button(id)->IsDisable());
    EXPECT_EQ(lookShown(Draw(), id), kDisabled);
  }
  EXPECT_EQ(LoudestHeard(200), 0.0) << "no sound";
  EXPECT_EQ(Text(), shown);
  EXPECT_EQ(messages.GetState().m_Log.size(), logged);
  EXPECT_EQ(dataFiles(), files);
  EXPECT_TRUE(At(sf::kInnerTalk));
  EXPECT_EQ(RecordKinds(), records);

  // A button that answers, under the same cursor and the same ears: its label and its sound.
  StartListening(60000);
  mouse.x = centre(kSave).x, mouse.y = centre(kSave).y;
  Frames(3);
  EXPECT_TRUE(window.GetHover(messages.GetButtonIndex(kSave))->IsVisible());
  EXPECT_GT(LoudestHeard(200), kHeard);

  // Save calls the save scene; back from it, the plate shows the same and the idle buttons still take nothing.
  Click(centre(kSave).x, centre(kSave).y);
  ASSERT_TRUE(RunUntil([&] { return At(sf::kInnerSave); }, 120));
  Frames(5);
  Click(5, 5, kRight);
  ASSERT_TRUE(RunUntil([&] { return TalkShown(); }, 200));
  mouse.x = centre(kSave).x, mouse.y = kStripY;
  Frames(20);
  const std::vector<uint32_t> again = Draw();
  for (int id = kSave; id <= 10; ++id)
    EXPECT_EQ(lookShown(again, id), std::find(idle.begin(), idle.end(), id) != idle.end() ? kDisabled : kNormal) << id;
  talk->StopAllSound();
  talk->StopVoice();
  left = 1.0;
  for (int i = 0; i < 20 && left != 0.0; ++i) left = MixLoudness(100);
  ASSERT_EQ(left, 0.0);
  StartListening(60000);
  for (int id : idle) Click(centre(id).x, centre(id).y);
  EXPECT_EQ(LoudestHeard(200), 0.0) << "no sound after the way back";
  EXPECT_TRUE(At(sf::kInnerTalk));
}

TEST_F(SampleScriptGameTest, AMessageBoxNoOneCanSeeIsAnsweredWithItsDefaultAndLogged) {
  platform::InjectFailure("ShowMessageBox");
  struct Clear {
    ~Clear() { platform::ClearFailures(); }
  } clear;
  enginetest::LogCapture log;
  StartWith("pg\\menu.txt");
  Frames(40);
  Click(kMenuX, MenuY(7));
  ASSERT_TRUE(RunUntil([&] { return AtScript("pg\\extra.txt"); }, 200));
  mouse.x = 400, mouse.y = 20;
  Frames(5);
  Click(272 + 68 + 60, 324 + 70 + 14);
  Frames(5);
  std::vector<std::string> notices;
  for (const std::string& line : log.Lines())
    if (line.find("message box could not be shown") != std::string::npos) notices.push_back(line);
  ASSERT_EQ(notices.size(), 1u) << "one box, one line";
  EXPECT_NE(notices[0].find("\"Yes\" was taken for the player"), std::string::npos) << platform::SjisToUtf8(notices[0]);
  EXPECT_NE(notices[0].find("[スクリプト見本] スクリプトの MessageBox から出した箱です。 光の粒を出しますか？"),
            std::string::npos)
      << platform::SjisToUtf8(notices[0]);
  auto* scene = Scene<sf::CExecuteScriptScene>(sf::kInnerScript);
  ASSERT_NE(scene, nullptr);
  EXPECT_NE(scene->GetScript().GetParticleSpritePool().FindTask(90), nullptr) << "the page took the answer yes";
}

}  // namespace
}  // namespace scriptframetest
