#include "scriptframe/game_frame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <tuple>
#include <string>
#include <vector>
#ifdef __GLIBC__
#include <unistd.h>
#endif

#include "base/appframe/app_manager.h"
#include "base/auxiliary/debug_print.h"
#include "base/auxiliary/path_functions.h"
#include "base/testing/log_capture.h"
#include "base/testing/temp_folder.h"
#include "gamebase/testing/recording_task.h"
#include "graphics/graphics2d/testing/bmp_builder.h"
#include "gamebase/squirrel_wrapper.h"
#include "graphics/graphics3d/d3d_texture.h"
#include "graphics/transition/testing/transition_fixture.h"
#include "platform/testing/fifo_file.h"
#include "platform/testing/hooks.h"
#include "platform/text_encoding.h"
#include "platform/win_user.h"
#include "scriptframe/execute_script_scene.h"
#include "scriptframe/script_api_reference.h"
#include "scriptframe/testing/frame_fixture.h"
#include "sound/direct_sound_manager.h"
#include "squirrel/testing/process_memory.h"
#include "sound/sound_file.h"
#include "tools/pack_writer.h"

namespace scriptframetest {
namespace {

namespace sf = VuskGameSDK4th::GameFrameWithScript;
namespace gl = VuskGameSDK4th::GameLibrary;
namespace in = VuskGameSDK4th::Base::Input;
namespace g2d = VuskGameSDK4th::Base::Graphics::Graphics2D;
namespace g3d = VuskGameSDK4th::Base::Graphics::Graphics3D;
namespace af = VuskGameSDK4th::Base::AppFrame;
using gamebasetest::Journal;
using gamebasetest::RecordingFactory;
using gamebasetest::RecordingTask;

// The fixture's stand-ins for the keys, the mouse, the window and the application.
HWND const kSoundWindow = kFrameWindow;
using Keys = FixtureKeys;
using Mouse = FixtureMouse;
using Window = FixtureWindow;
using App = FixtureApp;

// A mono 16-bit WAVE of a quiet square wave.
std::string Wave(uint32_t samples) {
  std::string w;
  auto put32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) w.push_back(static_cast<char>(v >> (8 * i)));
  };
  auto put16 = [&](uint16_t v) {
    w.push_back(static_cast<char>(v));
    w.push_back(static_cast<char>(v >> 8));
  };
  w += "RIFF";
  put32(36 + samples * 2);
  w += "WAVEfmt ";
  put32(16);
  put16(1), put16(1), put32(22050), put32(44100), put16(2), put16(16);
  w += "data";
  put32(samples * 2);
  for (uint32_t i = 0; i < samples; ++i) put16(static_cast<uint16_t>((i / 50) % 2 ? 2000 : -2000));
  return w;
}

using Stack = std::vector<std::tuple<int, std::string, std::string>>;

// Scripts report through the global strings from 100 on: Log appends, the count lives in global data 9999.
const char* const kLog =
    "function Log(t) { local n = GetGlobalData(9999); SetGlobalString(100 + n, t); SetGlobalData(9999, n + 1); }\n";

class FrameTest : public transitiontest::TransitionTest {
 protected:
  void SetUp() override {
    TransitionTest::SetUp();
    m_Saved = std::filesystem::current_path();
    std::filesystem::current_path(dir.Path());
    dir.Write("cfg/init.ini", "SaveSmallImageSizeW 200\nSaveSmallImageSizeH 150\nEntryPointScriptFilename entry.nut\n"
                              "TitleSceneScriptFilename title.nut\n");
    platform::SetAudioOutputKind(platform::AudioOutputKind::Null);
    af::CAppManager::GetInstance().RegisterAppBase(&app);
    ASSERT_TRUE(VuskGameSDK4th::Base::Sound::CDirectSoundManager::GetInstance().Initialize(kSoundWindow, nullptr));
    virtualKeys.Bind(0, &keys, 0x01);
    drawFrame = std::make_unique<g3d::CDirect3DDrawFrame>();
    ASSERT_NE(drawFrame->GetDevice(), nullptr);
  }
  void TearDown() override {
    frame.reset();
    drawFrame.reset();
    platform::SetMessageBoxHandlerForTesting(nullptr);
    VuskGameSDK4th::Base::Sound::CDirectSoundManager::GetInstance().Finalize(kSoundWindow);
    af::CAppManager::GetInstance().UnregisterAppBase(&app);
    std::filesystem::current_path(m_Saved);
    TransitionTest::TearDown();
  }

  void MakeFrame() {
    frame = std::make_unique<sf::CGameFrameWithScript>();
    frame->SetAppBase(&app);
    frame->SetDrawFrame(drawFrame.get());
    frame->SetMouse(&mouse);
    frame->SetVirtualKey(&virtualKeys);
    frame->SetUserTaskFactory(&users);
    frame->SetStartScript("main.nut", "main");
  }
  /// Writes main.nut (with Log) and starts the frame on it; the first frame runs the entry function.
  void StartWith(const std::string& main) {
    dir.Write("main.nut", std::string(kLog) + main);
    if (!frame) MakeFrame();
    frame->Start();
    Frames(1);
  }
  void Script(const std::string& name, const std::string& text) { dir.Write(name, std::string(kLog) + text); }
  /// Frames of the game loop: input, update, draw.
  void Frames(int n, bool click = false) {
    for (int i = 0; i < n; ++i) {
      keys.before = keys.now;
      keys.now.clear();
      if (click) keys.now.insert(0x01);
      frame->Update();
      g3d::CD3DDevice* device = drawFrame->GetDevice();
      device->BeginScene();
      frame->Draw();
      device->EndScene();
    }
  }
  std::vector<std::string> Log() {
    std::vector<std::string> lines;
    gl::CConfigData& config = *frame->GetConfigData();
    for (int i = 0; i < config.GetGlobalData(9999); ++i) lines.push_back(config.GetGlobalString(100 + i));
    return lines;
  }
  sf::CExecuteScriptScene* ScriptScene() {
    return dynamic_cast<sf::CExecuteScriptScene*>(frame->GetSceneControl().GetInner()->GetTask(sf::kInnerScript));
  }
  Stack Records() {
    Stack out;
    for (const auto& r : frame->GetGameData().GetSceneStack()) out.emplace_back(r.m_Kind, r.m_ScriptFile, r.m_Function);
    return out;
  }
  std::vector<std::pair<int, bool>> ControlStack() {
    std::vector<std::pair<int, bool>> out;
    for (const auto& e : frame->GetSceneControl().GetStack()) out.emplace_back(e.id, e.suspended);
    return out;
  }
  void Picture(const std::string& name, int w, int h) {
    enginetest::BmpPicture picture;
    picture.width = w;
    picture.height = h;
    picture.pixels.assign(static_cast<size_t>(w) * h, 0x336699u);
    dir.Write(name, enginetest::BuildBmp(picture));
  }

  enginetest::TempFolder dir;
  App app;
  Keys keys;
  Mouse mouse;
  in::CVirtualKey virtualKeys;
  Journal journal;
  RecordingFactory users{&journal};
  std::unique_ptr<g3d::CDirect3DDrawFrame> drawFrame;
  std::unique_ptr<sf::CGameFrameWithScript> frame;

 private:
  std::filesystem::path m_Saved;
};

// ---- cfg\init.ini --------------------------------------------------------------------------------------

TEST_F(FrameTest, TheFramesKeysTakeTheLastLineAndPhaseSectionsTakeTheirLinesAsNames) {
  dir.Write("cfg/init.ini",
            "EntryPointScriptFilename first.nut\n"
            "EntryPointScriptFilename pg\\entry.nut\n"
            "SaveSmallImageSizeW 160\n"
            "SaveSmallImageSizeW 200\n"
            "SaveSmallImageSizeH 90\n"
            "SaveSmallImageSizeH\n"
            "PhaseWinPosY 7\n"
            "#PhaseWinFilename\n"
            "a.bmp\n"
            "PhaseWinPosX 99\n"
            "c.bmp\n"
            "##\n"
            "PhaseWinPosX 12\n"
            "#PhaseWinFilename\n"
            "z.bmp // the second section writes from the start again\n"
            "##\n");
  sf::CGameFrameWithScript f;
  EXPECT_EQ(f.GetEntryPointScriptFilename(), "pg\\entry.nut");
  EXPECT_EQ(f.GetEntryPointScriptFunction(), "scene");
  EXPECT_EQ(f.GetTitleSceneScriptFilename(), "");
  EXPECT_EQ(f.GetTitleSceneScriptFunction(), "");
  EXPECT_EQ(f.GetSaveSmallImageSizeW(), 200);
  EXPECT_EQ(f.GetSaveSmallImageSizeH(), 0);
  EXPECT_EQ(f.GetPhaseWinPosX(), 12);
  EXPECT_EQ(f.GetPhaseWinPosY(), 7);
  EXPECT_EQ(f.GetPhaseWinFilename(0), "z.bmp");
  EXPECT_EQ(f.GetPhaseWinFilename(1), "PhaseWinPosX");
  EXPECT_EQ(f.GetPhaseWinFilename(2), "c.bmp");
  EXPECT_EQ(f.GetPhaseWinFilename(200), "");
  EXPECT_EQ(f.GetStartScript(), "scene\\main.txt");
  EXPECT_EQ(f.GetStartFunction(), "main");

  // Without the file every key keeps its default and the frame still runs.
  std::filesystem::remove(dir.Path() / "cfg" / "init.ini");
  sf::CGameFrameWithScript bare;
  EXPECT_EQ(bare.GetEntryPointScriptFilename(), "");
  EXPECT_EQ(bare.GetSaveSmallImageSizeW(), 0);
  bare.Update();
}

// Both talk managers show the phase-window picture that LocalSystemData[6] names; a phase outside the 200
// names shows none.
TEST_F(FrameTest, ThePhaseWindowFollowsTheLocalSystemData) {
  dir.Write("cfg/init.ini", "PhaseWinPosX 10\n#PhaseWinFilename\nph0.bmp\nph1.bmp\n##\n");
  MakeFrame();
  ASSERT_NE(frame->GetTalkManager(), nullptr);
  ASSERT_NE(frame->GetPlayViewTalkManager(), nullptr);
  EXPECT_EQ(frame->GetTalkManager()->GetPhaseWindowName(), "ph0.bmp");
  for (const auto& [phase, name] : std::vector<std::pair<int, std::string>>{{1, "ph1.bmp"}, {200, ""}, {-1, ""}}) {
    frame->GetGameData().SetLocalSystemData(sf::CGameFrameWithScript::kPhaseIndex, phase);
    frame->UpdatePhaseWindow();
    EXPECT_EQ(frame->GetTalkManager()->GetPhaseWindowName(), name) << phase;
    EXPECT_EQ(frame->GetPlayViewTalkManager()->GetPhaseWindowName(), name) << phase;
  }
  EXPECT_FALSE(frame->PlayTalkScript(true, "none.txt"));
  frame->StopTalkSounds();
}

// A frame kept while "cfg\init.ini" changes reads its keys again as a new frame reads them: keys the file no
// longer has go back to their defaults, and the talk managers show the phase window it names now.
TEST_F(FrameTest, KeysReadAgainAreTheKeysOfANewFrame) {
  dir.Write("cfg/init.ini",
            "EntryPointScriptFilename e.nut\nTitleSceneScriptFilename t.nut\nSaveSmallImageSizeW 90\n"
            "SaveSmallImageSizeH 60\nPhaseWinPosX 5\nPhaseWinPosY 6\n#PhaseWinFilename\nph0.bmp\nph1.bmp\n##\n");
  MakeFrame();
  ASSERT_EQ(frame->GetTalkManager()->GetPhaseWindowName(), "ph0.bmp");
  dir.Write("cfg/init.ini", "SaveSmallImageSizeH 30\n#PhaseWinFilename\nother.bmp\n##\n");
  frame->ReadInitFile();
  const sf::CGameFrameWithScript fresh;
  EXPECT_EQ(frame->GetEntryPointScriptFilename(), fresh.GetEntryPointScriptFilename());
  EXPECT_EQ(frame->GetEntryPointScriptFunction(), fresh.GetEntryPointScriptFunction());
  EXPECT_EQ(frame->GetTitleSceneScriptFilename(), fresh.GetTitleSceneScriptFilename());
  EXPECT_EQ(frame->GetTitleSceneScriptFunction(), fresh.GetTitleSceneScriptFunction());
  EXPECT_EQ(frame->GetSaveSmallImageSizeW(), 0);
  EXPECT_EQ(frame->GetSaveSmallImageSizeH(), 30);
  EXPECT_EQ(frame->GetPhaseWinPosX(), 0);
  EXPECT_EQ(frame->GetPhaseWinPosY(), 0);
  for (int i : {0, 1}) EXPECT_EQ(frame->GetPhaseWinFilename(i), fresh.GetPhaseWinFilename(i)) << i;
  EXPECT_EQ(frame->GetTalkManager()->GetPhaseWindowName(), "other.bmp");
  EXPECT_EQ(frame->GetPlayViewTalkManager()->GetPhaseWindowName(), "other.bmp");
}

// ---- names -----------------------------------------------------------------------------------------------

TEST(FrameNames, KindAndTransitionNamesMatchExactly) {
  int32_t kind = -1;
  EXPECT_TRUE(sf::FindInnerSceneKind("Config", &kind));
  EXPECT_EQ(kind, 3);
  EXPECT_TRUE(sf::FindInnerSceneKind("Clear_JumpTitleScene", &kind));
  EXPECT_EQ(kind, 12);
  EXPECT_FALSE(sf::FindInnerSceneKind("config", &kind));
  EXPECT_FALSE(sf::FindInnerSceneKind("", &kind));
  for (int k = 0; k < 13; ++k) EXPECT_EQ(sf::InnerSceneKindTable[k].kind, k);

  const std::map<std::string, int> transitions = {
      {"Trans_None", 0}, {"Trans_Fade", 1}, {"Trans_BitmapFade", 2}, {"Trans_RotateZoomFade4", 29},
      {"Trans_Blur1", 38}, {"Trans_ZyamiZyami2", 55}, {"Trans_Flush", -1}, {"trans_fade", 0},
      {"Trans_Fade ", 0}, {"", 0}, {"Fade", 0}};
  for (const auto& [name, id] : transitions) EXPECT_EQ(sf::FindTransitionId(name), id) << name;
}

// ---- the script in the frame loop ----------------------------------------------------------------------

// The entry function runs up to its first Suspend inside the scene's Initialize; the frame that makes the
// scene then updates it once more, like every scene of a starting transition; from then on one turn a frame.
TEST_F(FrameTest, AScriptRunsOneTurnPerFrameTheFirstInsideItsScenesInitialize) {
  dir.Write("main.nut", std::string(kLog) + "function main() { local n = 0; while (true) { Log(\"turn \" + n); n++; Suspend(); } }\n");
  MakeFrame();
  {
    sf::CExecuteScriptScene scene;
    scene.SetMediator(frame.get());
    scene.SetScript("main.nut", "main");
    scene.Initialize();
    EXPECT_EQ(Log(), std::vector<std::string>({"turn 0"}));
    scene.Update();
    EXPECT_EQ(Log(), std::vector<std::string>({"turn 0", "turn 1"}));
    scene.Finalize();
    scene.Update();
    EXPECT_EQ(Log().size(), 2u);
  }
  frame->GetConfigData()->SetGlobalData(9999, 0);
  frame->Start();
  Frames(1);
  EXPECT_EQ(Log(), std::vector<std::string>({"turn 0", "turn 1"}));
  ASSERT_NE(ScriptScene(), nullptr);
  EXPECT_EQ(ScriptScene()->GetScriptFile(), "main.nut");
  Frames(2);
  EXPECT_EQ(Log(), std::vector<std::string>({"turn 0", "turn 1", "turn 2", "turn 3"}));
  EXPECT_EQ(Records(), Stack({{0, "main.nut", "main"}}));
}

// Each scene function from a script: the record stack changes at once, the scene control at the next frame.
TEST_F(FrameTest, SceneFunctionsMoveTheRecordStackAndTheScenes) {
  struct Case {
    const char* call;
    Stack records;
    int sceneId;  // after the next frame
  };
  const Case cases[] = {
      {"JumpScene(\"Config\", \"Trans_Fade\", 20)", {{3, "", ""}}, 3},
      {"JumpScene(\"config\", \"Trans_None\", 0)", {{0, "config", "scene"}}, 0},
      {"JumpScene(\"Normal\", \"\", 0)", {{0, "", ""}}, 0},
      {"CallScene(\"CgView\", \"Trans_Fade\", 5)", {{0, "main.nut", "main"}, {4, "", ""}}, 4},
      {"CallFastScene(\"b.nut\", \"\", 0)", {{0, "main.nut", "main"}, {0, "b.nut", "scene"}}, 0},
      {"JumpUserScene(5, \"\", 0)", {{-5, "", ""}}, -5},
      {"CallUserScene(5, \"\", 0)", {{0, "main.nut", "main"}, {-5, "", ""}}, -5},
      {"CallFastUserScene(6, \"Trans_Flush\", 3)", {{0, "main.nut", "main"}, {-6, "", ""}}, -6},
      {"CallTalkScene(\"none.txt\", true, \"\", 0)", {{0, "main.nut", "main"}, {2, "", ""}}, 2},
      {"CallFastTalkScene(\"none.txt\", false, \"\", 0)", {{0, "main.nut", "main"}, {1, "", ""}}, 1},
      {"ReturnScene(\"Trans_Flush\", 0)", {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    frame.reset();
    StartWith(std::string("function main() { ") + c.call + "; Suspend(); }\n");
    EXPECT_EQ(Records(), c.records);
    // Only scripts entered by name change the script a new scene runs.
    if (c.records.empty()) {
      EXPECT_EQ(frame->GetCurrentScript(), "main.nut");
    }
    Frames(1);
    EXPECT_EQ(frame->GetSceneControl().GetSceneId(), c.sceneId);
  }
}

TEST_F(FrameTest, JumpSceneByFileRunsTheScriptAtItsSceneFunction) {
  Script("b.nut", "function main() { Log(\"b main\"); }\nfunction scene() { Log(\"b scene \" + IsTransition());\n"
                  "  JumpScene(\"Config\", \"Trans_Fade\", 20); Log(\"queued \" + IsTransition()); }\n");
  StartWith("function main() { Log(\"main\"); JumpScene(\"b.nut\", \"Trans_None\", 0); }\n");
  EXPECT_EQ(frame->GetCurrentScript(), "b.nut");
  EXPECT_EQ(frame->GetCurrentFunction(), "scene");
  Frames(1);
  EXPECT_EQ(Log(), std::vector<std::string>({"main", "b scene false", "queued true"}));
  Frames(1);
  EXPECT_EQ(frame->GetSceneControl().GetSceneId(), 3);
  EXPECT_TRUE(frame->IsTransition());
}

// A script fast-calling another script scene waits, suspended, and goes on where it stopped on return.
TEST_F(FrameTest, AScriptFastCallingAnotherScriptGoesOnAfterTheReturn) {
  Script("b.nut", "function scene() { Log(\"b \" + GetLocalSenarioData(1)); ReturnScene(\"Trans_Fade\", 3);\n"
                  "  while (true) Suspend(); }\n");
  StartWith("function main() {\n"
            "  for (local t = 0; ; t++) {\n"
            "    SetLocalSenarioData(1, t); Log(\"m\" + t);\n"
            "    if (t == 0) CallFastScene(\"b.nut\", \"Trans_Fade\", 3);\n"
            "    Suspend();\n"
            "  }\n"
            "}\n");
  Frames(12);
  const std::vector<std::string> log = Log();
  EXPECT_EQ(std::count(log.begin(), log.end(), "m0"), 1);
  EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const std::string& l) { return l.rfind("b ", 0) == 0; }), 1);
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back().front(), 'm');
  EXPECT_EQ(Records(), Stack({{0, "main.nut", "main"}}));
  EXPECT_EQ(frame->GetCurrentScript(), "main.nut");
  EXPECT_EQ(ScriptScene()->GetScriptFile(), "main.nut");
  EXPECT_TRUE(ControlStack().empty());
}

// A script that never gives control back is stopped once its run passes the time limit: the run log names
// the script, the function and the line it was at, and the game loop goes on to the next frame. A loop at
// the file's top level, one in the entry function and one that catches every error all end that way.
TEST_F(FrameTest, AScriptThatNeverGivesControlBackIsStoppedAndNamedInTheRunLog) {
  struct Case {
    const char* script;
    const char* where;  // the script's lines start after kLog's one
  };
  const Case cases[] = {
      {"Log(\"top\");\nwhile (true) {}\nfunction scene() { Log(\"scene\"); }\n", "(main() main.nut line 3)"},
      {"function scene() {\n  Log(\"scene\");\n  while (true) {}\n}\n", "(scene() main.nut line 4)"},
      {"function f(n) { return n + 1; }\nfunction scene() {\n  local n = 0;\n  while (true) {\n"
       "    try { while (true) n = f(n); } catch (e) { Log(\"caught\"); }\n  }\n}\n",
       "(scene() main.nut line 6)"},
  };
  std::vector<std::string> lines;
  struct Limit {
    explicit Limit(std::vector<std::string>* lines) {
      VuskGameSDK4th::Base::Auxiliary::SetDebugOutputObserver([lines](const char* t) { lines->emplace_back(t); });
      VuskGameSDK4th::GameBase::CSquirrel::SetRunTimeLimit(100);
    }
    ~Limit() {
      VuskGameSDK4th::GameBase::CSquirrel::SetRunTimeLimit(5000);
      VuskGameSDK4th::Base::Auxiliary::SetDebugOutputObserver(nullptr);
    }
  } limit(&lines);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    lines.clear();
    frame.reset();
    MakeFrame();
    frame->SetStartScript("main.nut", "scene");
    StartWith(c.script);
    Frames(2);
    const auto stopped = std::find_if(lines.begin(), lines.end(), [](const std::string& l) {
      return l.find("止めました") != std::string::npos;
    });
    ASSERT_NE(stopped, lines.end());
    EXPECT_NE(stopped->find(c.where), std::string::npos) << *stopped;
    // Once in the log; the box that tells the player (answered for nobody here, and so logged) aside.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) {
                              return l.find("止めました") != std::string::npos &&
                                     l.find("message box could not be shown") == std::string::npos;
                            }),
              1);
    ASSERT_NE(ScriptScene(), nullptr);
  }
}

using squirreltest::HeapInUse;
using squirreltest::ResidentBytes;

// A scene whose script makes closures, classes or small tables without end, kept in a global or a local, is
// stopped at its memory bound (a few megabytes here, 512 MB in the game) with the process's memory near it,
// and gives that memory back at once: the script will not run again, so its machine is closed. The scene goes
// on without it.
TEST_F(FrameTest, AScriptMakingObjectsWithoutEndStopsAtItsBoundAndGivesTheMemoryBack) {
  const int64_t headroom = int64_t{8} << 20;
  struct Bound {
    Bound(int64_t bytes, std::vector<std::string>* lines, int64_t* atStop) {
      VuskGameSDK4th::GameBase::CSquirrel::SetMemoryHeadroom(bytes);
      // The report of the error comes while the stopped run still holds what it made.
      VuskGameSDK4th::Base::Auxiliary::SetDebugOutputObserver([lines, atStop](const char* t) {
        lines->emplace_back(t);
        if (std::strstr(t, "out of memory") != nullptr && *atStop < 0) *atStop = HeapInUse();
      });
    }
    ~Bound() {
      VuskGameSDK4th::GameBase::CSquirrel::SetMemoryHeadroom(0);
      VuskGameSDK4th::Base::Auxiliary::SetDebugOutputObserver(nullptr);
    }
  };
  const char* const makers[] = {
      "keep.append(function() : (i) { return i; })",
      "mine.append(class { x = 1; function f() { return x; } })",
      "keep.append({a = i}); mine.append({b = i})",
  };
  for (const char* maker : makers) {
    SCOPED_TRACE(maker);
    std::vector<std::string> lines;
    int64_t atStop = -1;
    Bound bound(headroom, &lines, &atStop);
    frame.reset();
    MakeFrame();
    // Two quiet turns first, so that what the frame itself sets up is not counted as the script's.
    StartWith(std::string("keep <- [];\nfunction main() {\n  local mine = [];\n  for (local n = 0; n < 4; ++n) Suspend();\n"
                          "  while (true) {\n    for (local i = 0; i < 4000; ++i) { ") +
              maker + "; }\n    Suspend();\n  }\n}\n");
    Frames(2);
    const int64_t inUseBefore = HeapInUse();
    const int64_t residentBefore = ResidentBytes();
    auto stopped = [&lines] {
      return std::any_of(lines.begin(), lines.end(),
                         [](const std::string& l) { return l.find("out of memory") != std::string::npos; });
    };
    for (int n = 0; n < 60 && !stopped(); ++n) Frames(1);
    ASSERT_TRUE(stopped());
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.find("解放しました") != std::string::npos; }),
              1);
    ASSERT_NE(ScriptScene(), nullptr);
    EXPECT_FALSE(ScriptScene()->GetScript().GetSquirrel().IsOpen());
    Frames(2);
    if (inUseBefore < 0) continue;
    EXPECT_GT(atStop - inUseBefore, headroom / 2);
    EXPECT_LT(atStop - inUseBefore, headroom + headroom / 2);
    EXPECT_LT(HeapInUse() - inUseBefore, int64_t{1} << 20);
    EXPECT_LT(ResidentBytes() - residentBefore, headroom / 4);
  }
}

// Only the memory bound closes a scene's machine. A top level it stopped leaves nothing to run: the entry
// function is not called on what is left. A script that throws an error reading "out of memory" of its own,
// from its entry function or once woken at a later frame, keeps its machine.
TEST_F(FrameTest, OnlyTheMemoryBoundClosesAScenesMachine) {
  struct Case {
    const char* script;
    bool closed;
    std::vector<std::string> log;
  };
  const Case cases[] = {
      // What the top level made is its own and goes with it: the machine would have room for the entry call.
      {"function main() { Log(\"main\"); }\nLog(\"top\");\nlocal keep = [];\nwhile (true) keep.append({a = 1});\n",
       true, {"top"}},
      {"function main() {\n  Log(\"main\");\n  throw \"out of memory\";\n}\nLog(\"top\");\n", false, {"top", "main"}},
      {"function main() {\n  Log(\"main\");\n  Suspend();\n  Log(\"woken\");\n  throw \"out of memory\";\n}\n", false,
       {"main", "woken"}},
  };
  struct Bound {
    explicit Bound(std::vector<std::string>* lines) {
      VuskGameSDK4th::GameBase::CSquirrel::SetMemoryHeadroom(int64_t{8} << 20);
      VuskGameSDK4th::Base::Auxiliary::SetDebugOutputObserver([lines](const char* t) { lines->emplace_back(t); });
    }
    ~Bound() {
      VuskGameSDK4th::GameBase::CSquirrel::SetMemoryHeadroom(0);
      VuskGameSDK4th::Base::Auxiliary::SetDebugOutputObserver(nullptr);
    }
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    std::vector<std::string> lines;
    Bound bound(&lines);
    frame.reset();
    MakeFrame();
    frame->GetConfigData()->SetGlobalData(9999, 0);  // the settings outlive the frame: the log starts afresh
    StartWith(c.script);
    Frames(2);
    ASSERT_NE(ScriptScene(), nullptr);
    EXPECT_EQ(!ScriptScene()->GetScript().GetSquirrel().IsOpen(), c.closed);
    EXPECT_EQ(Log(), c.log);
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.find("解放しました") != std::string::npos; }),
              c.closed ? 1 : 0);
  }
}

// Script names reach only regular files of the game folder: a name that climbs out of it or an absolute one
// outside it loads nothing even where a picture or a sound is, as the script's #include refuses them; the
// folder's own files load by either spelling. A FIFO named as a picture is refused at once.
TEST_F(FrameTest, ScriptsLoadOnlyRegularFilesOfTheGameFolder) {
  enginetest::TempFolder outside(enginetest::TempFolder::kOutsideTheGame);
  enginetest::BmpPicture picture;
  picture.width = picture.height = 8;
  picture.pixels.assign(64, 0x336699u);
  outside.Write("a.bmp", enginetest::BuildBmp(picture));
  outside.Write("a.wav", Wave(2205));
  Picture("a.bmp", 8, 8);
  dir.Write("a.wav", Wave(2205));
  ASSERT_TRUE(platform::testing::MakeFifo((dir.Path() / "fifo.bmp").string()));
  const std::string up = "..\\" + outside.Path().filename().string() + "\\";
  const struct {
    std::string call;
    bool loads;
  } cases[] = {
      {"LoadSprite(1, \"a.bmp\", true)", true},
      {"LoadSprite(2, \"" + dir.Engine("a.bmp") + "\", true)", true},
      {"LoadSprite(3, \"" + up + "a.bmp\", true)", false},
      {"LoadSprite(4, \"" + outside.Engine("a.bmp") + "\", true)", false},
      {"LoadSprite(5, \"fifo.bmp\", true)", false},
      {"LoadSound(1, \"a.wav\", 1)", true},
      {"LoadSound(2, \"" + up + "a.wav\", 1)", false},
      {"LoadSound(3, \"" + outside.Engine("a.wav") + "\", 1)", false},
  };
  std::string main = "function main() {\n";
  std::vector<std::string> expected;
  for (const auto& c : cases) {
    std::string call;
    for (char ch : c.call) call += ch == '\\' ? std::string("\\\\") : std::string(1, ch);
    main += "  Log(\"\" + " + call + ");\n";
    expected.push_back(c.loads ? "true" : "false");
  }
  StartWith(main + "  Suspend();\n}\n");
  EXPECT_EQ(Log(), expected) << main;
}

// A sound or picture a script asks for at every frame and cannot have is named in the run log once, then
// counted: at 10 and 100 times, and the total once other lines push it out. Each sound's line says why:
// the file is not there (missing, or outside the game folder, which the file layer takes for nowhere), what
// its bytes lack to be a sound, or that it holds less than a millisecond of sound or a format the device
// does not play. Read back from "log.txt", written by a process of its own: the run log, once on, stays on
// for the process.
TEST_F(FrameTest, ALoadAScriptCannotHaveIsLoggedWithWhyOnceThenCounted) {
  namespace fs = std::filesystem;
  const fs::path data = fs::temp_directory_path() / ("frame_test_run_log_" + enginetest::RunTag());
  fs::remove_all(data);
  const std::string wave = Wave(2205);
  std::string noData = wave, adpcm = wave;
  noData.replace(36, 4, "dat_");
  adpcm[20] = 2;
  dir.Write("noise.wav", std::string(200, '\x5A'));
  dir.Write("noise.bmp", std::string(200, '\x5A'));
  dir.Write("cut.wav", wave.substr(0, 30));
  dir.Write("nodata.wav", noData);
  dir.Write("adpcm.wav", adpcm);
  dir.Write("silent.wav", Wave(0));
  dir.Write("noise.ogg", std::string(200, '\x5A'));
  dir.Write("good.wav", wave);
  auto format = [](int tag) {
    return "[wFormatTag:" + std::to_string(tag) + "][nChannels:1][nSamplesPerSec:22050][nAvgBytesPerSec:44100]"
           "[wBitsPerSample:16]";
  };
  const struct {
    std::string name, why;  // the name as the script gives it; why the sound is refused
  } once[] = {
      {"..\\\\outside.wav", "ファイルが見つかりません"},
      {"cut.wav", "WAVEファイルが壊れています (フォーマットの途中でファイルが終わっています)"},
      {"nodata.wav", "WAVEファイルが壊れています (36 バイト目から 4 バイトおきに data チャンクがありません)"},
      {"adpcm.wav",
       "サウンドバッファを作れませんでした (再生できるのは 1 か 2 チャンネルの 8 か 16 ビットの PCM です)" + format(2) +
           "[長さ:0.100秒]"},
      {"silent.wav", "音のデータが 1 ミリ秒に足りません" + format(1) + "[長さ:0.000秒]"},
      {"noise.ogg", "Ogg Vorbis ファイルではありません"},
  };
  // 150 frames asking for a missing sound, a noise sound, a missing picture and a noise picture; then each
  // other refusal once, which pushes the two sounds' counts out.
  std::string main =
      "function main() {\n  LoadSound(9, \"good.wav\", 1);\n  for (local i = 0; i < 150; ++i) {\n"
      "    LoadSound(1, \"missing.wav\", 1); LoadSound(2, \"noise.wav\", 1);\n"
      "    LoadSprite(1, \"missing.bmp\", true); LoadSprite(2, \"noise.bmp\", true);\n    Suspend();\n  }\n";
  for (const auto& c : once) main += "  LoadSound(3, \"" + c.name + "\", 1);\n";
  main += "  while (true) Suspend();\n}\n";

  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        setenv("XDG_DATA_HOME", data.c_str(), 1);
        VuskGameSDK4th::Base::Auxiliary::EnableDebugLog();
        StartWith(main);
        Frames(151);
        frame.reset();  // the scene's end gives the sounds' last counts
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
  std::vector<std::string> lines;
  if (fs::exists(data))
    for (const auto& entry : fs::recursive_directory_iterator(data))
      if (entry.path().filename() == "log.txt") {
        std::istringstream log(platform::Utf8ToSjis(enginetest::ReadFileBytes(entry.path())));
        for (std::string line; std::getline(log, line);) lines.push_back(line.substr(0, line.find('\r')));
      }
  fs::remove_all(data);
  ASSERT_FALSE(lines.empty()) << "no run log";
  auto naming = [&lines](const std::string& name) {
    std::vector<std::string> found;
    for (const std::string& line : lines)
      if (line.find("<" + name + ">") != std::string::npos) found.push_back(line);
    return found;
  };
  const std::string sound = "CGameScript::LoadSound() サウンドを読み込めませんでした: ";
  for (const auto& [name, why] : std::vector<std::pair<std::string, std::string>>{
           {"missing.wav", sound + "ファイルが見つかりません"},
           {"noise.wav", sound + "WAVEファイルではありません (先頭が RIFF ではありません)"}}) {
    const std::string line = why + "<" + name + ">";
    EXPECT_EQ(naming(name), std::vector<std::string>({line, line + " (10 times so far)", line + " (100 times so far)",
                                                      line + " (150 times in all)"}));
  }
  // The picture loader's count outlives the scene: its total may come at the end of the process.
  for (const auto& [name, why] : std::vector<std::pair<std::string, std::string>>{
           {"missing.bmp", "CImageFileBMP::Open() ファイルを開けませんでした"},
           {"noise.bmp", "CImageFileBMP::Open() BMPファイルではありません"}}) {
    const std::string line = why + "<" + name + ">";
    std::vector<std::string> expected = {line, line + " (10 times so far)", line + " (100 times so far)"};
    std::vector<std::string> found = naming(name);
    if (found.size() == 4) expected.push_back(line + " (150 times in all)");
    EXPECT_EQ(found, expected);
  }
  for (const auto& c : once) {
    std::string name = c.name;
    if (name.rfind("..", 0) == 0) name = "../outside.wav";  // as the system writes it
    EXPECT_EQ(naming(name), std::vector<std::string>({sound + c.why + "<" + name + ">"}));
  }
  EXPECT_TRUE(naming("good.wav").empty());
}

// A scene whose script does not load is black and stays; a missing entry function leaves the top level run.
TEST_F(FrameTest, AScriptThatDoesNotLoadLeavesABlackSceneAndAMissingEntryOnlyTheTopLevel) {
  Picture("a.bmp", 32, 32);
  Script("top.nut", "Log(\"top\"); LoadSprite(1, \"a.bmp\", true);\nfunction other() { Log(\"other\"); }\n");
  StartWith("function main() { LoadSprite(1, \"a.bmp\", true); Suspend(); JumpScene(\"missing.nut\", \"\", 0); }\n");
  EXPECT_EQ(Screen(drawFrame->GetDevice())[5 * 800 + 5], 0x336699u);
  Frames(2);
  ASSERT_NE(ScriptScene(), nullptr);
  EXPECT_EQ(ScriptScene()->GetScriptFile(), "missing.nut");
  EXPECT_EQ(Screen(drawFrame->GetDevice())[5 * 800 + 5], 0u);
  frame->JumpScript("top.nut", "scene", 0, 0);
  Frames(1);
  EXPECT_EQ(Log(), std::vector<std::string>({"top"}));
  EXPECT_EQ(ScriptScene()->GetScript().GetSpritePool().GetEntries().size(), 1u);
}

// A shipped game has its debug window off. Script errors still reach the log, each with its place in the
// file (below comment lines, inside an include) and the call stack; a scene left black says why.
TEST_F(FrameTest, ScriptErrorsAndBlackScenesAreLoggedWithTheirPlaces) {
  enginetest::LogCapture log;
  auto logged = [&log](const std::string& part) {
    for (const std::string& line : log.Lines())
      if (line.find(part) != std::string::npos) return true;
    return false;
  };
  dir.Write("lib.nut", "// helpers\n// of the scenes\nfunction Fail(t) {\n  return t.missing;\n}\n");
  dir.Write("main.nut",
            "// the first scene\n#include \"lib.nut\"\n// two lines\n// of comment\nfunction main() {\n  Fail({});\n}\n");
  MakeFrame();
  frame->Start();
  Frames(1);
  EXPECT_TRUE(logged("Script runtime error: ")) << "the error itself";
  EXPECT_TRUE(logged("lib.nut line 4)")) << "where it happened";
  EXPECT_TRUE(logged("Call stack:"));
  EXPECT_TRUE(logged("  Fail() ") && logged("lib.nut line 4"));
  EXPECT_TRUE(logged("  main() main.nut line 6"));

  dir.Write("bad.nut", "// a\n// b\nfunction main() {\n  local x = ;\n}\n");
  frame->JumpScript("bad.nut", "main", 0, 0);
  Frames(1);
  EXPECT_TRUE(logged("Script compile error: ") && logged("(bad.nut line 4 column ")) << "the reason and its place";
  EXPECT_TRUE(logged("The scene script bad.nut did not load"));

  // A pack whose entry climbs out of its folder gives nothing for the name it was meant for: the pack and
  // the entry are named.
  std::string error;
  ASSERT_TRUE(packwriter::WriteDirectoryPack({{"..\\..\\main.txt", {'/', '/'}}}, (dir.Path() / "pg.pak").string(),
                                             &error))
      << error;
  frame->JumpScript("pg\\main.txt", "main", 0, 0);
  Frames(1);
  EXPECT_TRUE(logged("The scene script pg\\main.txt did not load"));
  EXPECT_TRUE(logged("pg.pak") && logged(" ..\\..\\main.txt ")) << "the pack and its entry";

  dir.Write("top.nut", "Suspend();\nfunction main() { }\n");
  frame->JumpScript("top.nut", "main", 0, 0);
  Frames(1);
  EXPECT_TRUE(logged("The scene script top.nut suspended at its top level before it defined main()"));

  frame->SetUserTaskFactory(nullptr);
  frame->JumpUserScene(5, 0, 0);
  Frames(1);
  EXPECT_TRUE(logged("User scene 5 cannot be made: the game has no user-scene factory"));
}

// A scene script that cannot start is told to the player in a box that names the file and the reason, not
// only in the log: the start's title in a damaged pack, a loose copy of it that does not compile, one that
// throws before its first frame (a short message, and ones far longer than a box shows, which the box cuts
// and the log keeps whole) and one without its entry function. Nothing leaves such a scene, and the box says
// so; one that queued its next scene before it threw has the game go on there.
TEST_F(FrameTest, AScriptSceneThatCannotStartIsToldInABoxNamingTheFileAndTheReason) {
  std::vector<std::string> boxes;
  platform::SetMessageBoxHandlerForTesting([&boxes](HWND, const char* text, const char* caption, UINT type) {
    boxes.push_back(std::string(caption) + "|" + text + "|" + std::to_string(type & 0xF0));
    return IDOK;
  });
  std::string title = "function scene() {\n";
  for (int i = 0; i < 400; ++i) title += "  Log(\"line " + std::to_string(i) + "\");\n";
  title += "}\n";
  std::string error;
  ASSERT_TRUE(packwriter::WriteDirectoryPack({{"title.txt", std::vector<uint8_t>(title.begin(), title.end())}},
                                             (dir.Path() / "pg.pak").string(), &error))
      << error;
  const auto packSize = std::filesystem::file_size(dir.Path() / "pg.pak");
  StartWith("function main() { }\n");
  ASSERT_TRUE(boxes.empty()) << boxes[0];
  auto throwing = [](const std::string& message) {
    return "function scene() {\n  throw \"" + message + "\";\n}\n";
  };
  std::string wide;
  for (int i = 0; i < 60000; ++i) wide += "あ";
  const std::string cannotGoOn = "\nゲームはここから先へ進めません。ウィンドウを閉じて終了してください。\n\n";
  const struct {
    const char* name;
    std::string loose;  // pg/title.txt beside the pack; "" leaves none
    std::vector<std::string> told;
    std::string thrown;  // a message the log holds whole
  } cases[] = {
      {"damaged pack", "", {"pg\\title.txt", "pg.pak", "壊れて"}, ""},
      {"syntax error", "// the title\nfunction scene() {\n  local x = ;\n}\n",
       {"を実行できませんでした。\npg\\title.txt の 3 行 ", " 列目に文法の誤りがあります。\n(コンパイラの説明: "}, ""},
      {"throw", throwing("the title has no picture"),
       {"を実行できませんでした。\npg\\title.txt の 2 行目の実行中にエラーが起きました。\n"
        "(エラーの内容: the title has no picture)\n"},
       "the title has no picture"},
      {"throw of 60 000 characters", throwing(std::string(60000, 'x')),
       {"の実行中にエラーが起きました。\n(エラーの内容: xxxxxxxxxx", "xxx…)\n"}, std::string(60000, 'x')},
      {"throw of 1 000 000 characters", throwing(std::string(1000000, 'y')), {"(エラーの内容: yyyyy", "yyy…)\n"},
       std::string(1000000, 'y')},
      {"throw of 60 000 full-width characters", throwing(wide), {"(エラーの内容: ああああ", "あああ…)\n"}, wide},
      {"no scene()", "function title() { }\n", {"を実行できませんでした。\n関数 scene() がありません。\n"}, ""},
  };
  // The log is in the data folder: the box gives its whole path, as the system writes it.
  const std::string log = "詳しくはログにあります:\n" +
                          VuskGameSDK4th::Base::Auxiliary::PathForPeople(
                              VuskGameSDK4th::Base::Auxiliary::GetUserDataDirectory()) +
                          "/log.txt|";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.loose.empty()) {
      std::filesystem::resize_file(dir.Path() / "pg.pak", packSize * 2 / 3);  // its entry runs past the end
    } else {
      dir.Write("pg/title.txt", c.loose);
    }
    boxes.clear();
    enginetest::LogCapture capture;
    frame->JumpScript("pg\\title.txt", "scene", 0, 0);
    Frames(2);
    ASSERT_NE(ScriptScene(), nullptr);
    ASSERT_EQ(ScriptScene()->GetScriptFile(), "pg\\title.txt");
    EXPECT_EQ(boxes.size(), 1u) << "one box";
    if (boxes.empty()) continue;
    const std::string utf8 = platform::SjisToUtf8(boxes[0]);
    for (const std::string& words : c.told) EXPECT_NE(boxes[0].find(words), std::string::npos) << words << "\n" << utf8;
    EXPECT_EQ(boxes[0].find("pg\\title.txt"), std::string("スクリプトのエラー|スクリプト ").size());
    EXPECT_EQ(boxes[0].find("Script "), std::string::npos) << "the log's English line";
    EXPECT_NE(boxes[0].find(cannotGoOn), std::string::npos) << utf8;
    EXPECT_NE(boxes[0].find(log), std::string::npos) << utf8;
    EXPECT_EQ(boxes[0].substr(boxes[0].rfind('|') + 1), std::to_string(MB_ICONERROR));
    // Whatever the script threw, the box is one a screen shows: a few lines of text, each whole character.
    EXPECT_LT(boxes[0].size(), 1200u) << utf8;
    EXPECT_LT(std::count(boxes[0].begin(), boxes[0].end(), '\n'), 14) << utf8;
    EXPECT_EQ(utf8.find("\xEF\xBF\xBD"), std::string::npos) << "a character cut in two";
    if (!c.thrown.empty()) {
      const std::string whole = "Script runtime error: " + c.thrown + " (pg\\title.txt line 2)";
      const std::vector<std::string> lines = capture.Lines();
      EXPECT_EQ(std::count(lines.begin(), lines.end(), whole), 1) << "the log's line, whole";
    }
  }
  // A script that queued its next scene before it threw: the box does not say the game ends here, and the
  // game goes on there and tells nothing more.
  Script("next.nut", "function scene() { Log(\"next\"); }\n");
  dir.Write("pg/title.txt", "function scene() {\n  JumpScene(\"next.nut\", \"Trans_None\", 0);\n  throw \"" +
                                std::string(60000, 'z') + "\";\n}\n");
  boxes.clear();
  frame->JumpScript("pg\\title.txt", "scene", 0, 0);
  Frames(3);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find("zzz…)\n"), std::string::npos) << platform::SjisToUtf8(boxes[0]);
  EXPECT_EQ(boxes[0].find("進めません"), std::string::npos) << platform::SjisToUtf8(boxes[0]);
  EXPECT_EQ(Log().back(), "next");
  // The game goes on: the next scene runs, and tells nothing.
  boxes.clear();
  frame->JumpScript("next.nut", "scene", 0, 0);
  Frames(2);
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(Log().back(), "next");
}

TEST_F(FrameTest, CallAndReturnRunTheCallerAgainWhileCallFastAndReturnContinueIt) {
  users.known = {5};
  StartWith("function main() {\n"
            "  local runs = GetLocalSenarioData(0) + 1; SetLocalSenarioData(0, runs);\n"
            "  for (local t = 0; ; t++) {\n"
            "    Log(runs + \".\" + t);\n"
            "    if (runs == 1 && t == 1) CallFastUserScene(5, \"\", 0);\n"
            "    if (runs == 1 && t == 3) CallUserScene(5, \"\", 0);\n"
            "    Suspend();\n"
            "  }\n"
            "}\n");
  auto returnAfterTwoFrames = [&] {
    for (int i = 0; i < 8; ++i) {
      Frames(1);
      if (frame->GetSceneControl().GetSceneId() == -5) {
        Frames(1);
        frame->ReturnScene(0, 0);
        Frames(1);
        return;
      }
    }
    FAIL() << "the user scene never came";
  };
  Frames(1);
  returnAfterTwoFrames();  // the fast call: the script waits and goes on after its Suspend
  Frames(2);
  returnAfterTwoFrames();  // the call: the script's scene is made again and starts from its entry
  const std::vector<std::string> log = Log();
  // The caller still runs in the frames of the transitions that leave it and bring it back.
  const std::vector<std::string> expected = {"1.0", "1.1", "1.2", "1.3", "1.4", "2.0"};
  ASSERT_GE(log.size(), expected.size());
  EXPECT_EQ(std::vector<std::string>(log.begin(), log.begin() + expected.size()), expected);
  EXPECT_EQ(Records(), Stack({{0, "main.nut", "main"}}));
  EXPECT_EQ(frame->GetCurrentScript(), "main.nut");
}

// The host's rules hold inside the frame: one id space for pictures, sounds at id + 100000 and counters
// apart (a music sound at its level scaled by the settings' music volume, 80 unless changed); the first loaded
// button under the cursor takes the click; released tasks go at the end of the frame; the message box through
// the injected answer.
TEST_F(FrameTest, TheHostsRulesHoldInTheFrameLoop) {
  Picture("a.bmp", 16, 16);
  Picture("b.bmp", 50, 8);
  dir.Write("a.wav", Wave(2205));
  std::vector<std::string> boxes;
  platform::SetMessageBoxHandlerForTesting([&](HWND, const char* text, const char* caption, UINT type) {
    boxes.push_back(std::string(text) + "|" + caption + "|" + std::to_string(type));
    return IDNO;
  });
  const std::string button = ", \"b.bmp\", true, 5, 1, 0, 0, 1, 0, 2, 0, 3, 0, 4, 0)";
  StartWith("function main() {\n"
            "  LoadSprite(5, \"a.bmp\", true); LoadSound(5, \"a.wav\", 0); CreateCounter(5, 0);\n"
            "  Log(IsEnableSprite(5) + \" \" + IsPlaySound(5) + \" \" + SetVolumeSound(5, 50) + \" \" + GetVolumeSound(5));\n"
            "  LoadButtonSprite(5, 0" + button + "; Log(IsEnableSprite(5) + \" \" + IsEnableButtonSprite(5) + \" \" +\n"
            "      GetVolumeSound(5));\n"
            "  SetButtonSpritePos(5, 0, 0);\n"
            "  LoadButtonSprite(1, 0" + button + "; SetButtonSpritePos(1, 5, 0);\n"
            "  LoadSprite(7, \"a.bmp\", true); ReleaseSprite(7);\n"
            "  Log(\"box \" + MessageBox(\"leave?\", \"game\", 1, 1));\n"
            "  while (true) { Suspend(); Log(IsPushDownButtonSprite(5) + \" \" + IsPushDownButtonSprite(1)); }\n"
            "}\n");
  sf::CGameScript& host = ScriptScene()->GetScript();
  // The released sprite left at the end of the first frame.
  EXPECT_EQ(host.GetSpritePool().GetEntries().size(), 0u);
  EXPECT_NE(host.GetTaskControl().GetTask(5 + sf::CGameScript::SOUND_ID_OFFSET), nullptr);
  mouse.x = 7, mouse.y = 4;
  Frames(1, true);
  const std::vector<std::string> expected = {"true false true 40", "false true 40", "box false", "false false",
                                             "true false"};
  EXPECT_EQ(Log(), expected);
  EXPECT_EQ(boxes, std::vector<std::string>({"leave?|game|" + std::to_string(MB_YESNO | MB_ICONINFORMATION)}));
}

// Settings changes reach the sounds of every script scene alive, a suspended one included; a display depth
// set by script goes back to the window's.
TEST_F(FrameTest, ApplyConfigReachesSuspendedScenesAndTheWindowKeepsItsDepth) {
  dir.Write("a.wav", Wave(2205));
  users.known = {5};
  StartWith("function main() { LoadSound(1, \"a.wav\", 0); SetVolumeSound(1, 50); while (true) Suspend(); }\n");
  frame->GetConfigData()->SetSetting(0, 16);
  Frames(1);
  // The window is windowed: the frame puts its depth back into the settings and tells the observers.
  EXPECT_EQ(frame->GetConfigData()->GetSetting(0), 0);
  EXPECT_TRUE(app.window.switches.empty());
  sf::CExecuteScriptScene* scene = ScriptScene();
  frame->CallFastUserScene(5, 0, 0);
  Frames(2);
  ASSERT_EQ(frame->GetSceneControl().GetSceneId(), -5);
  frame->GetConfigData()->SetSetting(8, 40);
  frame->GetConfigData()->SetSetting(0, 32);
  frame->ApplyConfig();
  EXPECT_EQ(app.window.switches, std::vector<int>({32}));
  EXPECT_EQ(scene->GetScript().GetSoundPool().GetEntries().front().task->GetSound().GetVolumeLevel(), 200);
}

// ---- data stores ---------------------------------------------------------------------------------------

TEST_F(FrameTest, DataStoresKeepTheirValuesThroughSaveLoadAndANewFrame) {
  const std::string save = dir.Engine("save/save001.sav");
  // The load makes the script's scene again, which then finds its data as saved and only reports.
  StartWith("function main() {\n"
            "  if (GetLocalSenarioData(50) == 0) {\n"
            "    SetLocalSenarioData(50, 1);\n"
            "    SetGlobalData(3, 33); SetGlobalString(4, \"gs\"); SetConfigData(8, 77);\n"
            "    SetLocalSystemData(10, 10); SetLocalSenarioData(11, 11); SetLocalSystemString(12, \"sys\");\n"
            "    SetLocalSenarioString(13, \"sen\");\n"
            "    SetGlobalData(10000, 1); SetLocalSystemData(-1, 1); SetLocalSenarioString(1000, \"x\");\n"
            "    Log(GetGlobalData(10000) + \" \" + GetLocalSystemData(-1) + \" [\" + GetGlobalString(1000) + \"] [\" +\n"
            "        GetGlobalString(5) + \"] \" + GetConfigData(8) + \" \" + GetConfigData(1000));\n"
            "    Suspend(); Suspend();\n"
            "    SetLocalSystemData(10, 0); SetLocalSenarioData(11, 0); SetLocalSystemString(12, \"-\");\n"
            "    SetLocalSenarioString(13, \"-\"); SetGlobalData(3, 34);\n"
            "  }\n"
            "  Log(GetLocalSystemData(10) + \" \" + GetLocalSenarioData(11) + \" \" + GetLocalSystemString(12) + \" \" +\n"
            "      GetLocalSenarioString(13) + \" \" + GetGlobalData(3) + \" \" + (GetLocalSystemData(0) > 2000));\n"
            "  while (true) Suspend();\n"
            "}\n");
  ASSERT_TRUE(frame->SaveGame(save.c_str()));
  Frames(1);
  ASSERT_TRUE(frame->LoadGame(save.c_str()));
  Frames(1);
  EXPECT_EQ(Log(), std::vector<std::string>({"0 0 [] [] 77 0", "0 0 - - 34 true", "10 11 sys sen 34 true"}));
  EXPECT_EQ(frame->GetGameData().GetLocalSenarioString(1000), "");

  // The global stores live in the settings file, written when the frame goes.
  frame.reset();
  MakeFrame();
  EXPECT_EQ(frame->GetConfigData()->GetGlobalData(3), 34);
  EXPECT_EQ(frame->GetConfigData()->GetGlobalString(4), "gs");
  EXPECT_EQ(frame->GetConfigData()->GetSetting(8), 77);
  EXPECT_EQ(frame->GetGameData().GetLocalSystemData(10), 0);
}

// The frame's functions with nothing and with arguments of every wrong type: nothing crashes, getters give
// the empty value of their type.
TEST_F(FrameTest, FrameFunctionsReadMissingAndMistypedArgumentsAsNothing) {
  std::string main = "function main() {\n";
  for (const auto& f : sf::CGameFrameWithScript::GetFunctionTable()) {
    const std::string name = f.name;
    main += "  Log(\"" + name + " \" + " + name + "());\n";
    main += "  Log(\"" + name + " \" + " + name + "(\"1\", 2.5, null, [3], {a = 4}, true));\n";
  }
  main += "  while (true) Suspend();\n}\n";
  StartWith(main);
  const std::vector<std::string> log = Log();
  ASSERT_EQ(log.size(), 2 * sf::CGameFrameWithScript::GetFunctionTable().size());
  const std::map<std::string, std::string> nothing = {{"bool", "false"}, {"int", "0"}, {"string", ""}, {"none", "null"}};
  for (const std::string& line : log) {
    const std::string name = line.substr(0, line.find(' '));
    const std::string value = line.substr(line.find(' ') + 1);
    for (const auto& f : sf::CGameFrameWithScript::GetFunctionTable())
      if (name == f.name && name != "IsTransition" && name != "GetGlobalData") {
        EXPECT_EQ(value, nothing.at(f.result)) << line;
      }
  }
  // The frame goes on to whatever the scene calls queued.
  Frames(2);
}

// ---- the record stack across save and load ---------------------------------------------------------------

TEST_F(FrameTest, ALoadedGameRebuildsTheSavedStackWithNoLoadSceneUnderneath) {
  users.known = {5};
  Script("b.nut", "function scene() { Log(\"b\"); while (true) Suspend(); }\n");
  StartWith("function main() { Log(\"main\"); while (true) Suspend(); }\n");
  frame->CallScript("b.nut", "scene", 0, 0);
  Frames(1);
  frame->CallFastUserScene(5, 0, 0);
  Frames(1);
  frame->CallInnerScene(sf::kInnerSave, 0, 0);
  Frames(1);
  const Stack saved = Records();
  ASSERT_EQ(saved.size(), 4u);
  const std::string file = dir.Engine("save/save002.sav");
  ASSERT_TRUE(frame->SaveGame(file.c_str()));

  // Somewhere else entirely, then the load scene: the stack comes back as saved, less the save scene.
  frame->ReturnScene(0, 0);
  frame->ReturnScene(0, 0);
  Frames(1);
  frame->CallFastInnerScene(sf::kInnerLoad, 0, 0);
  Frames(1);
  ASSERT_TRUE(frame->LoadGame(file.c_str()));
  EXPECT_EQ(Records(), Stack(saved.begin(), saved.end() - 1));
  Frames(1);
  EXPECT_EQ(frame->GetSceneControl().GetSceneId(), -5);
  EXPECT_EQ(ControlStack(), (std::vector<std::pair<int, bool>>{{0, false}, {0, false}}));

  // Returning walks the saved scenes back: b's scene made again at "scene", then main at "main", then none.
  frame->ReturnScene(0, 0);
  Frames(1);
  EXPECT_EQ(ScriptScene()->GetScriptFile(), "b.nut");
  frame->ReturnScene(0, 0);
  Frames(1);
  EXPECT_EQ(ScriptScene()->GetScriptFile(), "main.nut");
  frame->ReturnScene(0, 0);
  Frames(1);
  EXPECT_TRUE(Records().empty());
  EXPECT_EQ(frame->GetSceneControl().GetInner()->GetTaskCount(), 0);
  EXPECT_EQ(Log(), std::vector<std::string>({"main", "b", "b", "main"}));
}

TEST_F(FrameTest, AOneSceneGameReplacesTheLoadSceneAndABadSlotChangesNothing) {
  StartWith("function main() { while (true) Suspend(); }\n");
  const std::string file = dir.Engine("save/save003.sav");
  frame->GetGameData().SetLocalSenarioData(1, 7);
  ASSERT_TRUE(frame->SaveGame(file.c_str()));
  frame->CallFastInnerScene(sf::kInnerLoad, 0, 0);
  Frames(1);
  ASSERT_EQ(ControlStack(), (std::vector<std::pair<int, bool>>{{0, true}}));
  frame->GetGameData().SetLocalSenarioData(1, 8);

  // A missing slot, and one naming a scene script outside the game's data, leave everything as it was.
  EXPECT_FALSE(frame->LoadGame(dir.Engine("save/none.sav").c_str()));
  frame->JumpScript("..\\outside.nut", "scene", 0, 0);
  const std::string outside = dir.Engine("save/save004.sav");
  ASSERT_TRUE(frame->SaveGame(outside.c_str()));
  frame->GetSceneControl().ClearCommands();
  frame->GetGameData().ReplaceTopSceneRecord({sf::kInnerLoad, "", ""});
  EXPECT_FALSE(frame->LoadGame(outside.c_str()));
  EXPECT_EQ(frame->GetGameData().GetLocalSenarioData(1), 8);
  EXPECT_EQ(Records(), Stack({{0, "main.nut", "main"}, {sf::kInnerLoad, "", ""}}));

  ASSERT_TRUE(frame->LoadGame(file.c_str()));
  EXPECT_EQ(frame->GetGameData().GetLocalSenarioData(1), 7);
  Frames(1);
  EXPECT_EQ(frame->GetSceneControl().GetSceneId(), 0);
  EXPECT_TRUE(ControlStack().empty());
  ASSERT_NE(ScriptScene(), nullptr);
  EXPECT_EQ(ScriptScene()->GetScriptFile(), "main.nut");
}

// ---- the clear-and-jump scenes --------------------------------------------------------------------------

TEST_F(FrameTest, ClearAndJumpScenesJumpOnTheirSeventiethUpdateOnce) {
  Script("title.nut", "function scene() { Log(\"title\"); while (true) Suspend(); }\n");
  StartWith("function main() { while (true) Suspend(); }\n");
  frame->GetGameData().SetLocalSystemData(20, 1);
  frame->CallScript("x.nut", "scene", 0, 0);
  frame->JumpToTitle();
  Frames(69);
  EXPECT_EQ(std::get<0>(Records().back()), sf::kInnerClearJumpTitle);
  Frames(1);
  EXPECT_EQ(Records(), Stack({{0, "title.nut", "scene"}}));
  EXPECT_EQ(frame->GetGameData().GetLocalSystemData(20), 0);
  Frames(120);
  EXPECT_EQ(Log(), std::vector<std::string>({"title"}));
  EXPECT_TRUE(ControlStack().empty());
}

// ---- the save thumbnail -----------------------------------------------------------------------------------

// A scene that shows one thing and puts a pattern of 40 x 40 blocks into the thumbnail.
class PatternScene : public RecordingTask {
 public:
  PatternScene(g3d::CD3DDevice* device, Journal* journal) : RecordingTask("pattern", journal), m_pDevice(device) {}
  static uint32_t Colour(int x, int y) {
    const uint32_t bx = static_cast<uint32_t>(x / 40), by = static_cast<uint32_t>(y / 40);
    return (bx * 12) << 16 | (by * 17) << 8 | ((bx + by) * 5 + 3);
  }
  void Draw() override { g3d::DrawFillRect(m_pDevice, 0, 0, 800, 600, 0xFFFF0000); }
  void DrawCapture() override {
    for (int y = 0; y < 600; y += 40)
      for (int x = 0; x < 800; x += 40)
        g3d::DrawFillRect(m_pDevice, static_cast<float>(x), static_cast<float>(y), x + 40.0f, y + 40.0f,
                          0xFF000000 | Colour(x, y));
  }

 private:
  g3d::CD3DDevice* m_pDevice;
};

class PatternFactory : public VuskGameSDK4th::GameBase::ITaskFactory {
 public:
  explicit PatternFactory(g3d::CD3DDevice* device) : m_pDevice(device) {}
  VuskGameSDK4th::GameBase::ITask* CreateTask(int) override { return new PatternScene(m_pDevice, nullptr); }
  void ReleaseTask(VuskGameSDK4th::GameBase::ITask* task) override { delete task; }

 private:
  g3d::CD3DDevice* m_pDevice;
};

TEST_F(FrameTest, TheThumbnailIsThePointSampledCaptureAndLoadsBackAsAPicture) {
  PatternFactory patterns(drawFrame->GetDevice());
  MakeFrame();
  frame->SetUserTaskFactory(&patterns);
  frame->JumpUserScene(1, 0, 0);
  Frames(2);
  EXPECT_FALSE(frame->SaveSmallImage(dir.Engine("save/none.bmp").c_str()));
  frame->CallInnerScene(sf::kInnerConfig, 0, 0);
  g2d::CDIB& thumb = frame->GetSmallImage();
  ASSERT_TRUE(thumb.IsValid());
  ASSERT_EQ(thumb.GetSize().cx, 200);
  ASSERT_EQ(thumb.GetSize().cy, 150);
  // Thumbnail pixel (i, j) shows the screen at the centre of its 4 x 4 cell, (4i + 2, 4j + 2).
  int wrong = 0;
  for (int j = 0; j < 150; ++j)
    for (int i = 0; i < 200; ++i) wrong += (thumb.GetPixel(i, j) & 0xFFFFFF) != PatternScene::Colour(4 * i + 2, 4 * j + 2);
  EXPECT_EQ(wrong, 0);

  const std::string file = dir.Engine("save/save001.bmp");
  ASSERT_TRUE(frame->SaveSmallImage(file.c_str()));
  const std::string bytes = dir.Read("save/save001.bmp");
  ASSERT_GE(bytes.size(), 54u);
  auto u16 = [&](size_t at) { return static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1]) << 8; };
  EXPECT_EQ(bytes.substr(0, 2), "BM");
  EXPECT_EQ(u16(28), 24);  // bits per pixel
  EXPECT_EQ(u16(30), 0);   // uncompressed
  g2d::CDIB loaded;
  ASSERT_TRUE(loaded.Load(file.c_str(), 0, 103, false));
  ASSERT_EQ(loaded.GetSize().cx, 200);
  ASSERT_EQ(loaded.GetSize().cy, 150);
  wrong = 0;
  for (int j = 0; j < 150; ++j)
    for (int i = 0; i < 200; ++i) wrong += (loaded.GetPixel(i, j) & 0xFFFFFF) != PatternScene::Colour(4 * i + 2, 4 * j + 2);
  EXPECT_EQ(wrong, 0);

  // From one menu to another the thumbnail stays that of the scene outside the menus.
  Frames(1);
  frame->JumpInnerScene(sf::kInnerSave, 0, 0);
  EXPECT_EQ(frame->GetSmallImage().GetPixel(0, 0) & 0xFFFFFF, PatternScene::Colour(2, 2));
  EXPECT_EQ(frame->GetSmallImage().GetPixel(199, 149) & 0xFFFFFF, PatternScene::Colour(798, 598));
}

// ---- the generated reference -------------------------------------------------------------------------------

TEST(FrameReference, TheFrameFunctionsFollowTheHostsInTheReference) {
  const std::string text = sf::WriteScriptApiReference();
  const size_t host = sf::CGameScript::GetFunctionTable().size();
  size_t at = text.find("## Scene and data functions");
  ASSERT_NE(at, std::string::npos);
  size_t row = host;
  for (const auto& f : sf::CGameFrameWithScript::GetFunctionTable()) {
    const std::string line = "| " + std::to_string(++row) + " | `" + f.name + "` | ";
    const size_t found = text.find(line, at);
    ASSERT_NE(found, std::string::npos) << f.name;
    at = found;
  }
  EXPECT_EQ(row, host + 24);
}

}  // namespace
}  // namespace scriptframetest
