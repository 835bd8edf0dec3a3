// The talk scene and the script-tool scene of the script frame.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "adventure/script_tool_helper.h"
#include "base/appframe/app_initializer.h"
#include "base/file/file_mapping.h"
#include "scriptframe/execute_data_scene.h"
#include "scriptframe/execute_script_tool_scene.h"
#include "scriptframe/execute_talk_scene.h"
#include "scriptframe/testing/frame_fixture.h"

namespace scriptframetest {
namespace {

class TalkSceneTest : public MenuFrameTest {
 protected:
  void SetUp() override {
    MenuFrameTest::SetUp();
    Picture("win.bmp", 400, 200);
    Picture("yes.bmp", 300, 40);
    Picture("no.bmp", 300, 40);
    const std::string box = "win.bmp\n200,200\n1,1\n0,0\nyes.bmp\n250,330\n5,1\n0,0\n1,0\n2,0\n3,0\n4,0\n"
                            "no.bmp\n450,330\n5,1\n0,0\n1,0\n2,0\n3,0\n4,0\n##\n";
    dir.Write("cfg/MessageBox.ini", "#msgbox_exit\n" + box + "#msgbox_gototitle\n" + box);
    AdvScript("talk.txt",
              "showmsgwindow\n"
              "showmsg name=\"Aya\" text=\"Hello.\"\n"
              "wait click=1\n"
              "hidemsgwindow\n"
              "wait click=1\n");
  }
  void StartTalk() {
    MakeFrame();
    frame->CallTalkScript("talk.txt", false, 0, 0);
    Settle();
    Frames(5);
  }
  sf::CExecuteTalkScene* Talk() { return Scene<sf::CExecuteTalkScene>(sf::kInnerTalk); }
};

TEST_F(TalkSceneTest, TheEndOfTheScriptReturnsOnceAndTheRightClickFollowsTheSettings) {
  StartTalk();
  ASSERT_NE(Talk(), nullptr);
  ASSERT_TRUE(frame->GetTalkManager()->IsMsgWindowVisible());
  // Right click set to the save scene: called over the talk.
  frame->GetConfigData()->SetSetting(11, 3);
  Click(400, 300, kRight);
  Settle();
  EXPECT_EQ(RecordKinds(), std::vector<int>({sf::kInnerTalk, sf::kInnerSave}));
  frame->ReturnScene(0, 0);
  Settle();
  ASSERT_NE(Talk(), nullptr);
  // With the window hidden by the script the right click does nothing here.
  Click(400, 300);
  Frames(30);
  ASSERT_FALSE(frame->GetTalkManager()->IsMsgWindowVisible());
  frame->GetConfigData()->SetSetting(11, 4);
  Click(400, 300, kRight);
  Frames(3);
  const std::vector<int> kinds = RecordKinds();
  EXPECT_EQ(std::count(kinds.begin(), kinds.end(), sf::kInnerLoad), 0);
  // The click ends the script: one return, though the scene goes on updating through the transition.
  Click(400, 300);
  Frames(3);
  EXPECT_TRUE(RecordKinds().empty());
  EXPECT_EQ(Talk(), nullptr);
}

TEST_F(TalkSceneTest, TheBoxBlocksTheTalkTheRightKeyClosesItAndYesEndsTheGame) {
  StartTalk();
  sf::CExecuteTalkScene* scene = Talk();
  ASSERT_NE(scene, nullptr);
  sf::CGameScript_MessageBoxTask* box = scene->GetMessageBox();
  ASSERT_TRUE(box->Open(sf::MSGBOX_EXIT));
  box->Show();
  // Clicks while the box is up never reach the talk; a right click closes it and is not the talk's either.
  Click(100, 100);
  Frames(15);
  ASSERT_EQ(box->GetState(), sf::CGameScript_MessageBoxTask::kOpen);
  EXPECT_FALSE(frame->GetTalkManager()->IsScriptEnd());
  frame->GetConfigData()->SetSetting(11, 1);
  Click(100, 100, kRight);
  EXPECT_EQ(box->GetState(), sf::CGameScript_MessageBoxTask::kClosing);
  EXPECT_EQ(RecordKinds(), std::vector<int>({sf::kInnerTalk}));
  Frames(15);
  // Yes on the exit box: the screen darkens for 60 frames while the sounds fade, then the game quits
  // without asking; the talk takes no input meanwhile.
  ASSERT_TRUE(box->Open(sf::MSGBOX_EXIT));
  box->Show();
  Frames(16);
  Click(255, 335);
  EXPECT_TRUE(scene->IsExiting());
  Frames(58);
  EXPECT_EQ(app.quits, 0);
  Frames(1);
  EXPECT_EQ(app.quits, 1);
  EXPECT_FALSE(frame->GetTalkManager()->IsScriptEnd());
  EXPECT_EQ(scene->GetFade(), 255);
}

// The sample game's first chapter in the talk scene, with the folder's message window: its buttons sit on a
// plate that rests with only its top strip on the screen, and take clicks once the cursor has raised it.
class SampleTalkSceneTest : public MenuFrameTest {
 protected:
  void SetUp() override {
    // The talk managers read their window layout from the program's start-up key table, so the test starts
    // up as the program does, from the game folder.
    const std::filesystem::path folder = std::filesystem::current_path() / "../gamedir";
    ASSERT_TRUE(std::filesystem::exists(folder / "cfg" / "msg_button.ini")) << "build the sample_data target first";
    std::filesystem::current_path(folder);
    m_Start = std::make_unique<VuskGameSDK4th::Base::AppFrame::CAppInitializer>(nullptr, nullptr, "", 1);
    MenuFrameTest::SetUp();
    std::filesystem::current_path(folder);
  }
  void TearDown() override {
    MenuFrameTest::TearDown();
    m_Start.reset();
  }
  std::unique_ptr<VuskGameSDK4th::Base::AppFrame::CAppInitializer> m_Start;
};

TEST_F(SampleTalkSceneTest, TheWindowButtonsAnswerOnceTheCursorHasRaisedThePlate) {
  constexpr int kStripY = 596, kButtonY = 580, kAutoX = 434, kTitleX = 632;
  MakeFrame();
  frame->GetConfigData()->SetSetting(14, 1);
  frame->CallTalkScript("scr\\001.txt", false, 0, 0);
  Settle();
  sf::CExecuteTalkScene* scene = Scene<sf::CExecuteTalkScene>(sf::kInnerTalk);
  ASSERT_NE(scene, nullptr);
  gl::CTalkManager* talk = frame->GetTalkManager();
  auto waiting = [talk] {
    auto& messages = talk->GetMessages();
    return !messages.IsWindowMoving() && messages.IsTextVisible() && !messages.IsTextAppearing();
  };
  for (int i = 0; i < 2000 && !waiting(); ++i) Frames(1);
  ASSERT_TRUE(waiting());
  // The plate rests: a click where the Auto button stands once risen reaches nothing.
  Click(kAutoX, kButtonY);
  EXPECT_FALSE(talk->IsAutoMode());
  // Over the strip the plate rises in 15 frames; then Auto switches on and off, and Title asks.
  mouse.x = kAutoX, mouse.y = kStripY;
  Frames(20);
  Click(kAutoX, kButtonY);
  EXPECT_TRUE(talk->IsAutoMode());
  Click(kAutoX, kButtonY);
  EXPECT_FALSE(talk->IsAutoMode());
  Click(kTitleX, kButtonY);
  EXPECT_TRUE(scene->GetMessageBox()->IsShown());
}

// ---- the script-tool scene ---------------------------------------------------------------------------------

std::string ToolName() {
  std::random_device random;
  return "ScriptFrameToolTest" + std::to_string(random()) + "_" + std::to_string(random());
}

std::string NameInBlock(VuskGameSDK4th::Base::File::CFileMapping& tool) {
  const char* view = static_cast<const char*>(tool.Map());
  std::string name = view != nullptr ? std::string(view + gl::CScriptToolInterface::kNameOffset) : "";
  tool.Unmap();
  return name;
}

class ScriptToolSceneTest : public TalkSceneTest {
 protected:
  void SetUp() override {
    TalkSceneTest::SetUp();
    AdvScript("a.txt", "wait ms=10\n");
    AdvScript("b.txt", "wait ms=10\n");
    name = ToolName();
    ASSERT_TRUE(tool.Create(name.c_str(), gl::CScriptToolInterface::kBlockSize));
  }
  void Run(const std::vector<std::string>& arguments, int frames, std::vector<std::string>* played,
           const std::string& startScript = "") {
    helper = std::make_unique<gl::CScriptToolHelper>(name);
    helper->Initialize(arguments);
    MakeFrame();
    frame->SetScriptToolHelper(helper.get());
    if (!startScript.empty()) frame->SetStartScript(startScript, "scene");
    frame->Start();
    std::string last;
    for (int i = 0; i < frames && app.quits == 0; ++i) {
      Frames(1);
      const std::string now = NameInBlock(tool);
      if (now != last && !now.empty()) played->push_back(now);
      last = now;
    }
  }
  std::string name;
  VuskGameSDK4th::Base::File::CFileMapping tool;
  std::unique_ptr<gl::CScriptToolHelper> helper;
};

TEST_F(ScriptToolSceneTest, AListOfScriptsPlaysInOrderThenTheGameQuits) {
  std::vector<std::string> played;
  Run({"game", "SCRIPT_TOOL_EXECUTE", "a.txt", "b.txt"}, 300, &played);
  EXPECT_EQ(played, std::vector<std::string>({"a.txt", "b.txt"}));
  EXPECT_EQ(app.quits, 1);
}

TEST_F(ScriptToolSceneTest, ANameOutsideTheGameOnTheCommandLineIsPassedOver) {
  std::vector<std::string> played;
  Run({"game", "SCRIPT_TOOL_EXECUTE", "/tmp/a.txt", "b.txt", "..\\a.txt"}, 300, &played);
  EXPECT_EQ(played, std::vector<std::string>({"b.txt"}));
  EXPECT_EQ(app.quits, 1);
  frame.reset();
  app.quits = 0;
  played.clear();
  static_cast<char*>(tool.Map())[gl::CScriptToolInterface::kNameOffset] = '\0';
  tool.Unmap();
  Run({"game", "SCRIPT_TOOL_EXECUTE", "c:\\a.txt"}, 20, &played);
  EXPECT_TRUE(played.empty());
  EXPECT_EQ(app.quits, 1);
}

TEST_F(ScriptToolSceneTest, TheCountStopsAtAnEmptyArgument) {
  std::vector<std::string> played;
  Run({"game", "SCRIPT_TOOL_EXECUTE", "a.txt", "", "b.txt"}, 300, &played);
  EXPECT_EQ(played, std::vector<std::string>({"a.txt"}));
  EXPECT_EQ(app.quits, 1);
}

TEST_F(ScriptToolSceneTest, TheRequestedScriptPlaysOnceAndANameOutsideTheGameNever) {
  {
    char* view = static_cast<char*>(tool.Map());
    std::strcpy(view + gl::CScriptToolInterface::kNameOffset, "b.txt");
    tool.Unmap();
  }
  std::vector<std::string> played;
  Run({"game", "SCRIPT_TOOL_EXECUTE"}, 300, &played);
  EXPECT_EQ(played, std::vector<std::string>({"b.txt"}));
  EXPECT_EQ(app.quits, 1);
  EXPECT_TRUE(frame->GetTalkManager()->IsScriptEnd());

  frame.reset();
  app.quits = 0;
  {
    char* view = static_cast<char*>(tool.Map());
    std::strcpy(view + gl::CScriptToolInterface::kNameOffset, "../b.txt");
    tool.Unmap();
  }
  played.clear();
  Run({"game", "SCRIPT_TOOL_EXECUTE"}, 20, &played);
  EXPECT_EQ(app.quits, 1);
  EXPECT_EQ(frame->GetTalkManager()->GetScriptName(), "");
}

// Another game in tool mode has noted in the block the script it plays. A game started by the tool with no
// script named takes that note for no request: it plays its own start script and goes on. Once the other
// game has left, the tool can ask for that same script again.
TEST_F(ScriptToolSceneTest, AnotherGamesNoteOfItsScriptIsNoRequest) {
  dir.Write("main.nut", "function scene() { while (true) Suspend(); }\n");
  auto other = std::make_unique<gl::CScriptToolHelper>(name);
  other->Initialize({"game", "SCRIPT_TOOL_EXECUTE", "a.txt"});
  other->NotifyScript("a.txt");
  std::vector<std::string> played;
  Run({"game", "SCRIPT_TOOL_EXECUTE"}, 30, &played, "main.nut");
  EXPECT_EQ(app.quits, 0);
  EXPECT_EQ(frame->GetTalkManager()->GetScriptName(), "");
  EXPECT_EQ(frame->GetCurrentScript(), "main.nut");

  other.reset();
  frame.reset();
  {
    char* view = static_cast<char*>(tool.Map());
    std::strcpy(view + gl::CScriptToolInterface::kNameOffset, "a.txt");
    tool.Unmap();
  }
  played.clear();
  Run({"game", "SCRIPT_TOOL_EXECUTE"}, 300, &played);
  EXPECT_EQ(played, std::vector<std::string>({"a.txt"}));
  EXPECT_EQ(app.quits, 1);
}

// The tool started the game but named nothing to play: the game's own start script runs, and the game goes
// on instead of quitting.
TEST_F(ScriptToolSceneTest, NoScriptNamedAnywherePlaysTheStartScript) {
  dir.Write("main.nut", "function scene() { SetGlobalData(7, 77); while (true) Suspend(); }\n");
  std::vector<std::string> played;
  Run({"game", "SCRIPT_TOOL_EXECUTE"}, 30, &played, "main.nut");
  EXPECT_TRUE(played.empty());
  EXPECT_EQ(app.quits, 0);
  EXPECT_EQ(RecordKinds(), std::vector<int>({sf::kInnerScript}));
  EXPECT_EQ(frame->GetCurrentScript(), "main.nut");
  EXPECT_EQ(frame->GetConfigData()->GetGlobalData(7), 77);
}

}  // namespace
}  // namespace scriptframetest
