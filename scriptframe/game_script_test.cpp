/*
 * Runs short Squirrel scripts through the game's script host and compares what they report with
 * expected text. A typical test writes pictures and a script into a temporary folder, has the host
 * run the file and call its main, and reads the lines that the script passed to Log. A script that
 * calls Suspend stops there and goes on in a later host.Update, so tests over several frames set
 * the fake keys and mouse first and then update. Replacing or releasing an id only marks the old
 * task; it leaves its pool in the next Update, so some tests check pool sizes before and after
 * one. The drawing tests look at recorded vertices, not at pixels.
 */
#include "scriptframe/game_script.h"
#include "scriptframe/script_api_reference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "adventure/testing/recording_target.h"
#include "base/input/testing/fake_mouse.h"
#include "base/testing/log_capture.h"
#include "base/testing/temp_folder.h"
#include "graphics/graphics2d/testing/bmp_builder.h"
#include "graphics/transition/testing/transition_fixture.h"
#include "platform/testing/hooks.h"
#include "platform/win_user.h"

namespace scriptframetest {
namespace {

namespace sf = VuskGameSDK4th::GameFrameWithScript;
namespace in = VuskGameSDK4th::Base::Input;
namespace g3d = VuskGameSDK4th::Base::Graphics::Graphics3D;
using VuskGameSDK4th::GameBase::CSquirrel;

// Key state set by the test: the codes down now and down at the previous frame.
class FakeKeys : public in::IKeyboard {
 public:
  bool Update() override { return true; }
  bool IsDown(int code) override { return now.count(code) != 0; }
  // An edge is the difference between the two sets: a code in now but not in before was pressed
  // this frame. A test that fills only now therefore gets keys that are both down and freshly
  // pressed.
  bool IsPressed(int code) override { return now.count(code) != 0 && before.count(code) == 0; }
  bool IsReleased(int code) override { return now.count(code) == 0 && before.count(code) != 0; }
  int GetState(int code) override { return IsDown(code) ? 0x80 : 0; }
  void DisableForTime(DWORD) override {}
  void DisableForFrames(DWORD) override {}
  bool IsDisabled() override { return false; }
  bool IsValid() override { return true; }
  // The fake never moves now into before by itself, since Update does nothing. A test that needs a
  // second press has to pass through a frame without the key.
  std::set<int> now, before;
};

using inputtest::FakeMouse;

// What the script reports through "Log".
struct Recorder {
  // Takes only the first argument, as a string, so scripts join their values into one text before
  // the call. Numbers are put behind a "" to turn the whole sum into a string.
  int Log(CSquirrel* s) {
    lines.push_back(s->GetString(0));
    return 0;
  }
  std::vector<std::string> lines;
};

// Gives each test a fresh host with fake input, a device and the temporary folder as current
// directory, so that the bare file names in the scripts resolve there.
class GameScriptTest : public transitiontest::TransitionTest {
 protected:
  void SetUp() override {
    TransitionTest::SetUp();
    device = MakeTransitionDevice();
    ASSERT_NE(device, nullptr);
    // Kept before the change of directory, because the current path belongs to the whole process
    // and would otherwise carry over into the tests that follow.
    m_Saved = std::filesystem::current_path();
    std::filesystem::current_path(dir.Path());
    host.SetKeyboard(&keys);
    host.SetMouse(&mouse);
    host.SetVirtualKey(&virtualKeys);
    host.SetTexturePool(&pool);
    ASSERT_TRUE(host.Initialize(1024));
    // Scripts look Log up by name when they run, so it has to be registered before the first one
    // starts. The host keeps a pointer to the recorder, which must outlive it.
    host.GetSquirrel().RegisterMemberFunction("Log", &Recorder::Log, &recorder);
  }
  void TearDown() override {
    // The handlers installed by the message box tests capture locals of the test body by
    // reference. Those are gone once the body returns, so the handler must not stay installed.
    platform::SetMessageBoxHandlerForTesting(nullptr);
    // Has to happen before the dir member is destroyed, which comes after TearDown: Windows does
    // not delete a folder that is a process's current directory.
    std::filesystem::current_path(m_Saved);
    TransitionTest::TearDown();
  }
  /// A w x h picture of one colour.
  void Picture(const std::string& name, int w, int h) {
    enginetest::BmpPicture picture;
    picture.width = w;
    picture.height = h;
    picture.pixels.assign(static_cast<size_t>(w) * h, 0x336699u);
    dir.Write(name, enginetest::BuildBmp(picture));
  }
  /// Runs the text as the script's file and calls its entry "main" when it has one.
  std::vector<std::string> Run(const std::string& text) {
    // Each call overwrites the same file. The lines returned are a copy of everything recorded so
    // far, not just this run's, and if main suspends they end at its first Suspend.
    dir.Write("run.nut", text);
    EXPECT_TRUE(host.RunScriptFile("run.nut"));
    EXPECT_TRUE(host.CallFunction("main"));
    return recorder.lines;
  }

  g3d::CD3DDevice* device = nullptr;
  enginetest::TempFolder dir;
  FakeKeys keys;
  FakeMouse mouse;
  in::CVirtualKey virtualKeys;
  VuskGameSDK4th::GameBase::CTexturePool pool;
  Recorder recorder;
  // Declared after the input fakes, the texture pool and the recorder it points to. Members are
  // destroyed in reverse order, so the host goes first and never holds pointers to dead objects;
  // keep it below them.
  sf::CGameScript host;

 private:
  std::filesystem::path m_Saved;
};

// Checks the table on its own first and then through a generated script with one typeof line for
// each row. A name without a global slot raises a script error, which ends main early and shows up
// as a wrong line count.
TEST_F(GameScriptTest, TheTableIsBoundInOrderWithUniqueNamesAndDescribedResults) {
  const auto& table = sf::CGameScript::GetFunctionTable();
  std::set<std::string> names;
  for (const auto& f : table) {
    // The second part of insert's result is false when the name was already there, which is how a
    // duplicate row is caught.
    EXPECT_TRUE(names.insert(f.name).second) << f.name;
    EXPECT_TRUE(std::set<std::string>({"bool", "int", "float", "none", "yields"}).count(f.result)) << f.name;
    EXPECT_NE(f.member, nullptr) << f.name;
  }
  EXPECT_STREQ(table.front().name, "Suspend");
  // Every row reaches the script: a call of each name by its global slot resolves.
  std::string script = "function main() {\n";
  for (const auto& f : table) script += std::string("  Log(typeof ::") + f.name + ");\n";
  script += "}\n";
  const auto lines = Run(script);
  ASSERT_EQ(lines.size(), table.size());
  for (const auto& l : lines) EXPECT_EQ(l, "function");
}

// The reference lists the table's rows in order, one line each, and a "|" in a text cannot split its row.
TEST_F(GameScriptTest, TheReferenceIsWrittenFromTheTable) {
  const std::string text = sf::WriteScriptApiReference();
  size_t at = 0;
  int row = 0;
  for (const auto& f : sf::CGameScript::GetFunctionTable()) {
    const std::string line = "| " + std::to_string(++row) + " | `" + f.name + "` | ";
    // Searching from the end of the previous match, not from the start of the text, makes a row
    // that is out of order fail even if it exists.
    const size_t found = text.find(line, at);
    ASSERT_NE(found, std::string::npos) << f.name;
    const std::string whole = text.substr(found, text.find('\n', found) - found);
    size_t bars = 0;
    // Four columns need five bars: number, name, arguments and result. A bar with a backslash
    // before it is text inside a cell and is not counted, so an unescaped one in a description
    // would raise the sum to six.
    for (size_t i = 0; i < whole.size(); ++i) bars += whole[i] == '|' && (i == 0 || whole[i - 1] != '\\');
    EXPECT_EQ(bars, 5u) << whole;
    at = found + line.size();
  }
  EXPECT_NE(text.find("| `GetSpriteScaleX` | id int | float |"), std::string::npos);
  EXPECT_NE(text.find("| `Suspend` | none | nothing (gives up the frame) |"), std::string::npos);
}

// Every function once with nothing and once with arguments of every wrong type: nothing crashes, and the
// results are the "nothing" values of their types.
TEST_F(GameScriptTest, MissingAndMistypedArgumentsReadAsNothing) {
  // A missing id reads as 0, so id 0 is given a divided sprite and a counter beforehand. Calls
  // without arguments then act on something that exists instead of only taking the unknown id
  // path.
  Picture("a.bmp", 8, 8);
  std::string script =
      "function main() {\n"
      "  LoadSprite(0, \"a.bmp\", true); LoadDivideSprite(1, \"a.bmp\", true, 2, 2); CreateCounter(0, 0);\n";
  for (const auto& f : sf::CGameScript::GetFunctionTable()) {
    const std::string name = f.name;
    // Suspend would leave main in the middle of the list, and a message box needs a handler
    // installed. Both have a test of their own, hence the "- 2" in the line count below.
    if (name == "Suspend" || name == "MessageBox") continue;
    script += "  Log(\"" + name + " \" + " + name + "());\n";
    // The values are chosen so that position matters: a string where an id is expected, a float
    // where an int is, then null, an array and a table.
    script += "  Log(\"" + name + " \" + " + name + "(\"1\", 2.5, null, [3], {a = 4}, 6.0, true));\n";
  }
  script += "}\n";
  const auto lines = Run(script);
  // Two lines a function: a script error part-way would cut the list short.
  ASSERT_EQ(lines.size(), 2 * (sf::CGameScript::GetFunctionTable().size() - 2));
  // Maps a row's result word to the text its empty value prints as. A float zero prints without a
  // decimal point, so it shares "0" with int, and a function without a result joins into the
  // string as "null".
  std::map<std::string, std::string> nothing = {{"bool", "false"}, {"int", "0"}, {"float", "0"}, {"none", "null"}};
  for (const std::string& line : lines) {
    const std::string name = line.substr(0, line.find(' '));
    const std::string value = line.substr(line.find(' ') + 1);
    for (const auto& f : sf::CGameScript::GetFunctionTable())
      if (name == f.name) {
        // Id 0 (the missing id) is a loaded sprite, divided sprite and counter, so their queries answer.
        if (name == "IsEnableSprite" || name == "IsEnableDivideSprite" || name == "IsSpriteLinear" ||
            name == "IsDivideSpriteLinear" || name.find("Width") != std::string::npos ||
            name.find("Height") != std::string::npos || name.find("Center") != std::string::npos ||
            name.find("Bright") != std::string::npos || name.find("Scale") != std::string::npos ||
            name == "CreateCounter" || name == "GetCos" ||
            // An emitter always loads (missing pictures are skipped), so id 0 then holds one.
            name == "LoadParticleSprite" || name == "IsEnableParticleSprite")
          continue;
        // The functions skipped above have a real answer for id or angle 0: a loaded picture has a
        // size, brightness 255 and scale 1, and the cosine of 0 is 1.
        EXPECT_EQ(value, nothing[f.result]) << line;
      }
  }
  // The missing grid counts as one cell: the divided sprite made without one is whole and drawable.
  dir.Write("grid.nut",
            "LoadDivideSprite(9, \"a.bmp\", true);\n"
            "Log(GetDivideSpriteWidth(9) + \"x\" + GetDivideSpriteHeight(9) + \" \" + GetDivideSpriteScaleCenterX(9));\n");
  // The file has no main; its top-level statements run while the file is being run. The 8 x 8
  // picture stays one cell and its scale centre defaults to half the width, 8 / 2 = 4.
  EXPECT_TRUE(host.RunScriptFile("grid.nut"));
  EXPECT_EQ(recorder.lines.back(), "8x8 4");
}

// The placement setters and getters of the three picture kinds, one script each: what is set reads back
// (brightness clamped), and ids no picture holds answer nothing.
TEST_F(GameScriptTest, EveryPictureKindKeepsItsPlacement) {
  Picture("a.bmp", 20, 10);
  // Five column and row pairs, one for each look of a button. The picture is split 2 x 1 here, so
  // only cells 0 and 1 exist and the looks take turns between them.
  const char* const kCells = "0, 0, 1, 0, 0, 0, 1, 0, 0, 0";
  struct Kind {
    std::string prefix, load;
    // Whether the kind is tested with the Set...Linear and Is...Linear pair; for buttons that step
    // and its expected line are left out.
    bool linear;
  };
  const Kind kinds[] = {
      {"Sprite", "LoadSprite(1, \"a.bmp\", true)", true},
      {"DivideSprite", "LoadDivideSprite(1, \"a.bmp\", true, 2, 1)", true},
      {"ButtonSprite", std::string("LoadButtonSprite(1, 0, \"a.bmp\", true, 2, 1, ") + kCells + ")", false},
  };
  for (const Kind& k : kinds) {
    SCOPED_TRACE(k.prefix);
    const std::string& p = k.prefix;
    std::string getters;
    // The order of this list fixes the order of the numbers in the expected strings below, so the
    // two must be changed together.
    for (const char* g : {"PosX", "PosY", "Bright", "ScaleX", "ScaleY", "ScaleCenterX", "ScaleCenterY", "RotateX",
                          "RotateY", "RotateZ", "RotateCenterX", "RotateCenterY"})
      getters += " + \" \" + Get" + p + g + "(ID)";
    // Fills the id into the getter text. The search starts over after each replacement and ends
    // because the digits put in contain no further "ID".
    auto with = [&](std::string text, const std::string& id) {
      for (size_t at; (at = text.find("ID")) != std::string::npos;) text.replace(at, 2, id);
      return text;
    };
    // Run returns all lines since the start of the test, so those of the previous kind have to go
    // first.
    recorder.lines.clear();
    std::string script = "function main() {\n  " + k.load + ";\n";
    // Brightness 300 is held to 255. The last two scale arguments are the centre, which replaces
    // the default of half the picture size.
    script += "  Set" + p + "Pos(1, 7, -8); Set" + p + "Bright(1, 300); Set" + p + "Scale(1, 2.0, 0.5, 1, 2);\n";
    script += "  Set" + p + "Rotate(1, 1, 2, 3, 4, 5);\n";
    if (k.linear) script += "  Set" + p + "Linear(1, false); Log(\"\" + Is" + p + "Linear(1));\n";
    script += "  Log(\"\"" + with(getters, "1") + ");\n";
    // Nothing was loaded under id 2, so all twelve getters answer 0, including the scale, which
    // would be 1 for a loaded picture.
    script += "  Log(\"\"" + with(getters, "2") + ");\n}\n";
    const auto lines = Run(script);
    std::vector<std::string> expected;
    if (k.linear) expected.push_back("false");
    expected.push_back(" 7 -8 255 2 0.5 1 2 1 2 3 4 5");
    expected.push_back(" 0 0 0 0 0 0 0 0 0 0 0 0");
    EXPECT_EQ(lines, expected);
  }
}

TEST_F(GameScriptTest, SpriteFunctionsStoreClampAndAnswer) {
  Picture("wide.bmp", 101, 40);
  const auto lines = Run(
      "function main() {\n"
      "  Log(\"\" + LoadSprite(3, \"wide.bmp\", true) + \" \" + LoadSprite(4, \"missing.bmp\", true));\n"
      "  Log(GetSpriteWidth(3) + \" \" + GetSpriteHeight(3) + \" \" + GetSpriteScaleCenterX(3) + \" \" +\n"
      "      GetSpriteRotateCenterY(3) + \" \" + GetSpriteBright(3) + \" \" + GetSpriteScaleX(3) + \" \" + IsSpriteLinear(3));\n"
      "  SetSpriteBright(3, 300); Log(\"\" + GetSpriteBright(3)); SetSpriteBright(3, -5); Log(\"\" + GetSpriteBright(3));\n"
      "  SetSpritePos(3, 7, -8); SetSpriteScale(3, 2.0, 0.5, 1, 2); SetSpriteRotate(3, 1, 2, 3, 4, 5); SetSpriteLinear(3, false);\n"
      "  Log(GetSpritePosX(3) + \" \" + GetSpritePosY(3) + \" \" + GetSpriteScaleX(3) + \" \" + GetSpriteScaleY(3) + \" \" +\n"
      "      GetSpriteScaleCenterX(3) + \" \" + GetSpriteScaleCenterY(3) + \" \" + GetSpriteRotateX(3) + \" \" +\n"
      "      GetSpriteRotateY(3) + \" \" + GetSpriteRotateZ(3) + \" \" + GetSpriteRotateCenterX(3) + \" \" +\n"
      "      GetSpriteRotateCenterY(3) + \" \" + IsSpriteLinear(3));\n"
      "  Log(\"\" + LoadSprite(3, \"missing.bmp\", true) + \" \" + IsEnableSprite(3) + \" \" + GetSpritePosX(3));\n"
      "  Log(GetSpriteScaleX(77) + \" \" + GetSpriteWidth(77) + \" \" + IsEnableSprite(77));\n"
      "  LoadDivideSprite(5, \"wide.bmp\", false, 4, 2); SetDivideSpriteNum(5, 9, -1);\n"
      "  Log(GetDivideSpriteWidth(5) + \" \" + GetDivideSpriteHeight(5) + \" \" + GetDivideSpriteNumX(5) + \" \" +\n"
      "      GetDivideSpriteNumY(5) + \" \" + GetDivideSpriteRotateCenterX(5));\n"
      "  LoadSprite(5, \"wide.bmp\", true);\n"
      "  Log(IsEnableDivideSprite(5) + \" \" + IsEnableSprite(5));\n"
      "  ReleaseDivideSprite(5); Log(\"\" + IsEnableSprite(5));\n"
      "}\n");
  // Centres are whole-number halves: 101 / 2 = 50 and, for a cell 101 / 4 = 25 wide, 25 / 2 = 12.
  // A failed load leaves the old sprite in place ("false true 7"), and cell numbers are stored
  // unclamped ("9 -1"). The picture kinds share their ids: loading sprite 5 displaces divided
  // sprite 5, and ReleaseDivideSprite(5) then releases that sprite.
  const std::vector<std::string> expected = {
      "true false",
      "101 40 50 20 255 1 true",
      "255",
      "0",
      "7 -8 2 0.5 1 2 1 2 3 4 5 false",
      "false true 7",
      "0 0 false",
      "25 20 9 -1 12",
      "false true",
      "false",
  };
  EXPECT_EQ(lines, expected);
  // The released and the replaced tasks leave at the end of the frame.
  EXPECT_EQ(host.GetDivideSpritePool().GetEntries().size(), 1u);
  host.Update();
  EXPECT_TRUE(host.GetDivideSpritePool().GetEntries().empty());
  // Only sprite 3 is left: the failed load of id 4 added no entry, and sprite 5 was released
  // through the divided sprite call.
  EXPECT_EQ(host.GetSpritePool().GetEntries().size(), 1u);
}

// The drawn quad's corners are the picture's corners through scale, turn and move.
TEST_F(GameScriptTest, SpriteMatricesPlaceThePictureCorners) {
  Picture("p.bmp", 40, 20);
  auto* recorder2 = Record(device);
  // A rotation of 256 is a quarter turn, which makes a full turn 1024 units. The centre given is
  // (0, 0), so sprite 1 turns about its top left corner and not about its middle.
  Run("function main() {\n"
      "  LoadSprite(1, \"p.bmp\", true); SetSpritePos(1, 100, 50);\n"
      "  SetSpriteRotate(1, 0, 0, 256, 0, 0);\n"
      "  LoadDivideSprite(2, \"p.bmp\", true, 2, 1); SetDivideSpritePos(2, 300, 200); SetDivideSpriteNum(2, 1, 0);\n"
      "  SetDivideSpriteScale(2, 2.0, 3.0, 10, 10);\n"
      "  LoadDivideSprite(3, \"p.bmp\", true, 2, 1); SetDivideSpriteBright(3, 0);\n"
      "  LoadSprite(4, \"p.bmp\", true); SetSpriteBright(4, 0); SetSpritePos(4, 500, 500);\n"
      "}\n");
  // Drops what was recorded during loading, so that the draws counted below come from host.Draw
  // alone.
  recorder2->ClearCalls();
  ASSERT_TRUE(device->BeginScene());
  host.Draw();
  ASSERT_TRUE(device->EndScene());
  const auto draws = Vertices(recorder2);
  // Sprite 1, divided sprite 2, sprite 4 at brightness 0; divided sprite 3 at 0 is skipped.
  ASSERT_EQ(draws.size(), 3u);
  // Turns a draw into its set of distinct corners. Adding 0.5 undoes the half-pixel shift of the
  // vertices (79.5 becomes 80), and sorting and removing repeats makes the comparison independent
  // of vertex order and of corners shared by two triangles.
  auto corners = [](const std::vector<g3d::TexturedVertex>& v) {
    std::vector<std::pair<float, float>> c;
    for (const auto& p : v) c.emplace_back(std::round(p.x + 0.5f), std::round(p.y + 0.5f));
    std::sort(c.begin(), c.end());
    c.erase(std::unique(c.begin(), c.end()), c.end());
    return c;
  };
  // A quarter turn about the top left: x = -y, y = x, then moved to (100, 50).
  const std::vector<std::pair<float, float>> turned = {{80, 50}, {80, 90}, {100, 50}, {100, 90}};
  // Traced for two corners of the 40 x 20 picture: (40, 0) turns to (0, 40) and lands on (100,
  // 90); (0, 20) turns to (-20, 0) and lands on (80, 50).
  EXPECT_EQ(corners(draws[0]), turned);
  // The 20 x 20 cell scaled 2 x 3 about (10, 10): (0..20) -> (-10..30), (0..20) -> (-20..40), moved.
  const std::vector<std::pair<float, float>> scaled = {{290, 180}, {290, 240}, {330, 180}, {330, 240}};
  EXPECT_EQ(corners(draws[1]), scaled);
  // The top byte is alpha: a sprite's brightness goes there, so 0 still gives a draw, but one that
  // is fully transparent. Brightness 255 gives opaque white, as the next check shows.
  EXPECT_EQ(draws[2][0].color >> 24, 0u);
  EXPECT_EQ(draws[0][0].color, 0xFFFFFFFFu);
}

// Covers the query functions in one script. The second argument of the key and mouse button
// queries picks the question: 0 for down, 1 for just pressed, 2 for just released; another number,
// such as 7, answers false.
TEST_F(GameScriptTest, InputRandomSinesAndCounters) {
  keys.now = {0x20};
  mouse.x = 12, mouse.y = 34, mouse.downLeft = true, mouse.pressedRight = true, mouse.releasedMiddle = true;
  // Slot 4 is the one scripts ask for as "GK_SKIP". The code is added to now after the binding,
  // and the query reads it when the script runs.
  virtualKeys.Bind(4, &keys, 0x11);
  keys.now.insert(0x11);
  const auto lines = Run(
      "function main() {\n"
      "  Log(IsPushKey(\"VK_SPACE\", 1) + \" \" + IsPushKey(\"VK_SPACE\", 2) + \" \" + IsPushKey(\"SPACE\", 0) + \" \" +\n"
      "      IsPushKey(\"VK_SPACE\", 7));\n"
      "  Log(IsPushLButton(0) + \" \" + IsPushLButton(1) + \" \" + IsPushRButton(1) + \" \" + IsPushMButton(2) + \" \" +\n"
      "      GetMousePosX() + \" \" + GetMousePosY());\n"
      "  Log(IsPushGameKey(\"GK_SKIP\", 0) + \" \" + IsPushGameKey(\"GK_OK\", 0) + \" \" + IsPushGameKey(\"nope\", 0));\n"
      "  Log(IsGuardMouse() + \"\"); SetGuardMouse(3); Log(IsGuardMouse() + \"\");\n"
      "  local same = true; for (local i = 0; i < 50; i++) same = same && GetRandom(1) == 0;\n"
      "  local inRange = true; for (local i = 0; i < 50; i++) { local r = GetRandom(6); inRange = inRange && r >= 0 && r < 6; }\n"
      "  Log(GetRandom(0) + \" \" + same + \" \" + inRange);\n"
      "  Log(GetSin(128) + \" \" + GetCos(0) + \" \" + (GetSin(640) == GetSin(128)) + \" \" + GetSin(0));\n"
      "  Log(CreateCounter(1, 0) + \" \" + CreateCounter(1, 9)); SetCounter(1, 0, 100, 11);\n"
      "  Log(GetCounterValue(1, 10) + \" \" + GetCounterValue(1, 5) + \" \" + GetCounterValue(1, -5) + \" \" + GetCounterValue(2, 5));\n"
      "  SetCounter(1, 0, 100, 1); Log(GetCounterValue(1, 1) + \"\");\n"
      "  CreateCounter(1, 3); Log(GetCounterValue(1, 1) + \"\");\n"
      "  ReleaseCounter(1); Log(GetCounterValue(1, 1) + \"\");\n"
      "}\n");
  // GetSin has its quarter at 128 and repeats after 512, unlike sprite rotation, where 256 is a
  // quarter turn. A counter from 0 to 100 in 11 steps gives 5 * 100 / (11 - 1) = 50 at step 5, and
  // -5 reads the same. With a single step there is nothing to divide by and the end value 100 is
  // given. The unknown counter 2 and the released counter 1 read as 0.
  const std::vector<std::string> expected = {
      "true false false false", "true false true true 12 34", "true false false", "false", "true",
      "0 true true", "1 1 true 0", "true false", "100 50 50 0", "100", "0", "0",
  };
  EXPECT_EQ(lines, expected);
}

// The call of main itself runs the first turn, and each Update runs one more. The third Update
// leaves the loop and logs "end"; the fourth finds the script finished and adds nothing, hence
// four lines.
TEST_F(GameScriptTest, SuspendRunsOneLoopTurnPerFrameFromTheFirstCall) {
  Run("function main() { for (local i = 0; i < 3; i++) { Log(\"turn \" + i); Suspend(); } Log(\"end\"); }\n");
  EXPECT_EQ(recorder.lines, std::vector<std::string>({"turn 0"}));
  host.Update();
  host.Update();
  EXPECT_EQ(recorder.lines, std::vector<std::string>({"turn 0", "turn 1", "turn 2"}));
  host.Update();
  host.Update();
  EXPECT_EQ(recorder.lines.back(), "end");
  EXPECT_EQ(recorder.lines.size(), 4u);
}

// The two functions the general argument test leaves out: a box with nothing given is an empty OK box, and
// "Suspend" ignores whatever it is given.
TEST_F(GameScriptTest, MessageBoxAndSuspendWithMissingAndMistypedArguments) {
  std::vector<std::string> boxes;
  platform::SetMessageBoxHandlerForTesting([&](HWND, const char* text, const char* caption, UINT type) {
    boxes.push_back(std::string(text) + "|" + caption + "|" + std::to_string(type));
    return IDYES;
  });
  // Arguments of the wrong type count as missing: the numbers 1 and 2.5 give an empty text and
  // caption, and true and 1.0 are not taken as the ints that select buttons and icon. All three
  // boxes are therefore plain MB_OK.
  Run("function main() {\n"
      "  Log(MessageBox() + \" \" + MessageBox(1, 2.5, null, [3]) + \" \" + MessageBox(\"t\", \"c\", true, 1.0));\n"
      "  Suspend(1, \"x\", null); Log(\"woke\");\n"
      "}\n");
  EXPECT_EQ(recorder.lines, std::vector<std::string>({"true true true"}));
  host.Update();
  EXPECT_EQ(recorder.lines, std::vector<std::string>({"true true true", "woke"}));
  const std::string ok = std::to_string(MB_OK);
  EXPECT_EQ(boxes, std::vector<std::string>({"||" + ok, "||" + ok, "t|c|" + ok}));
}

TEST_F(GameScriptTest, MessageBoxAsksThroughTheProviderWithTheChosenFlags) {
  std::vector<UINT> types;
  // The handler reads this by reference, so changing it later changes what the next box returns
  // without installing a new handler.
  int answer = IDNO;
  platform::SetMessageBoxHandlerForTesting([&](HWND, const char* text, const char* caption, UINT type) {
    EXPECT_STREQ(text, "t");
    EXPECT_STREQ(caption, "c");
    types.push_back(type);
    return answer;
  });
  Run("function main() {\n"
      "  Log(MessageBox(\"t\", \"c\", 1, 1) + \" \" + MessageBox(\"t\", \"c\", 0, 2) + \" \" + MessageBox(\"t\", \"c\", 5, 0));\n"
      "}\n");
  answer = IDYES;
  dir.Write("yes.nut", "Log(\"\" + MessageBox(\"t\", \"c\", 1, 0));\n");
  EXPECT_TRUE(host.RunScriptFile("yes.nut"));
  // An OK box answers true even though the handler returns IDNO; only a yes/no box depends on the
  // button.
  EXPECT_EQ(recorder.lines, std::vector<std::string>({"false true false", "true"}));
  // Four calls but three boxes: the one with button choice 5 opens nothing and answers false. The
  // last entry comes from yes.nut.
  EXPECT_EQ(types, std::vector<UINT>({MB_YESNO | MB_ICONINFORMATION, MB_OK | MB_ICONERROR, MB_YESNO}));
}

// ---- button sprites -----------------------------------------------------------------------------------------

class ButtonScriptTest : public GameScriptTest {
 protected:
  void SetUp() override {
    GameScriptTest::SetUp();
    // Five 10 x 8 looks in a row.
    Picture("b.bmp", 50, 8);
    // Buttons take their click from virtual key 0 and not from the fake mouse's button flags, so
    // Frame presses this code; the mouse supplies only the position.
    virtualKeys.Bind(0, &keys, 0x01);
  }
  /// One frame with the cursor there, clicked or not.
  void Frame(int x, int y, bool click) {
    // The old state has to be copied before now is cleared, or the press edge is lost. Two clicked
    // frames in a row give only one press, which is why the tests put an unclicked frame between
    // clicks.
    keys.before = keys.now;
    keys.now.clear();
    if (click) keys.now.insert(0x01);
    mouse.x = x, mouse.y = y;
    // The buttons see the new input before the suspended script goes on, so the line logged in
    // this Update already shows this frame's events.
    host.Update();
  }
  // Look n uses column n of row 0 in the 5 x 1 grid, so each look is a different 10 x 8 cell.
  static constexpr const char* kCells = "0, 0, 1, 0, 2, 0, 3, 0, 4, 0";
};

// Button 20 covers x from 0 up to 10 and button 10 from 5 up to 15, so x = 7 lies in both and x =
// 12 only in the second. The larger id is loaded first to show that load order decides, not the
// id. The first expected line is logged by Run itself, before any frame.
TEST_F(ButtonScriptTest, OnlyTheFirstLoadedButtonUnderTheCursorTakesTheMouse) {
  const std::string load = std::string(", \"b.bmp\", true, 5, 1, ") + kCells + ")";
  Run("function main() {\n"
      "  LoadButtonSprite(20, 0" + load + "; SetButtonSpritePos(20, 0, 0);\n"
      "  LoadButtonSprite(10, 0" + load + "; SetButtonSpritePos(10, 5, 0);\n"
      "  while (true) {\n"
      "    Log(IsPushDownButtonSprite(20) + \" \" + IsPushDownButtonSprite(10) + \" \" + IsIntersectMouseButtonSprite(10));\n"
      "    if (IsPushDownButtonSprite(20)) { PushUpButtonSprite(20); SetButtonSpriteEnableIntersect(20, false); }\n"
      "    Suspend();\n"
      "  }\n"
      "}\n");
  Frame(7, 4, true);   // both under the cursor: the earlier loaded one (id 20) takes it
  Frame(7, 4, false);
  Frame(7, 4, true);   // 20 is deaf now, but its rectangle still shields 10
  Frame(12, 4, false);
  Frame(12, 4, true);  // only 10 under the cursor (pushed, a stay-down button no longer hit-tests)
  const std::vector<std::string> expected = {"false false false", "true false false", "false false false",
                                             "false false false", "false false true", "false true false"};
  EXPECT_EQ(recorder.lines, expected);
}

TEST_F(ButtonScriptTest, KindsIdsBrightnessAndTheHitRectangle) {
  const std::string load = std::string(", \"b.bmp\", true, 5, 1, ") + kCells + ")";
  Run("function main() {\n"
      "  Log(LoadButtonSprite(1, 7" + load + " + \" \" + IsEnableButtonSprite(1) + \" \" + GetButtonSpriteWidth(1) + \" \" +\n"
      "      IsIntersectButtonSprite(1, 0, 0) + \" \" + IsPushButtonSprite(1));\n"
      "  Log(LoadButtonSprite(2, 0, \"none.bmp\", true, 5, 1) + \" \" + IsEnableButtonSprite(2));\n"
      "  LoadButtonSprite(5, 0" + load + "; SetButtonSpritePos(5, 100, 100);\n"
      "  SetButtonSpriteBright(5, 999); SetButtonSpriteRotate(5, 0, 0, 256, 0, 0);\n"
      "  Log(GetButtonSpriteBright(5) + \" \" + GetButtonSpriteWidth(5) + \" \" + GetButtonSpriteHeight(5) + \" \" +\n"
      "      GetButtonSpriteScaleCenterX(5) + \" \" + GetButtonSpritePosX(5) + \" \" + IsIntersectButtonSprite(5, 105, 104) + \" \" +\n"
      "      IsIntersectButtonSprite(5, 96, 104));\n"
      "  SetButtonSpriteEnableIntersectModeAlpha(5, false); Log(\"\" + GetButtonSpriteEnableIntersect(5));\n"
      "  LoadSprite(5, \"b.bmp\", true); Log(IsEnableButtonSprite(5) + \" \" + IsEnableSprite(5));\n"
      "  LoadButtonSprite(6, 0" + load + "; ReleaseSprite(6); Log(\"\" + IsEnableButtonSprite(6));\n"
      "}\n");
  // Kind 7 still loads and counts as enabled, but has width 0 and is never hit. The quarter turn
  // of button 5 would put the picture at x from 92 to 100, yet (96, 104) misses and (105, 104)
  // hits: the hit rectangle follows the position and ignores rotation. Switching the alpha mode
  // call to false also turns hit-testing off.
  const std::vector<std::string> expected = {"true true 0 false false", "false false", "255 10 8 5 100 true false",
                                             "false", "false true", "false"};
  EXPECT_EQ(recorder.lines, expected);
  // Ids 1, 5 and 6 are still listed, the last two already marked as removed; id 2 never loaded.
  // After the Update only id 1 remains.
  EXPECT_EQ(host.GetButtonSpritePool().GetEntries().size(), 3u);
  host.Update();
  EXPECT_EQ(host.GetButtonSpritePool().GetEntries().size(), 1u);
}

TEST_F(ButtonScriptTest, AnAutomaticKindPopsUpByItselfAndAStayDownKindDoesNot) {
  const std::string load = std::string(", \"b.bmp\", true, 5, 1, ") + kCells + ")";
  Run("function main() {\n"
      "  LoadButtonSprite(1, 1" + load + "; SetButtonSpritePos(1, 0, 0);\n"
      "  LoadButtonSprite(2, 0" + load + "; SetButtonSpritePos(2, 0, 20);\n"
      "  while (true) { Log(IsPushButtonSprite(1) + \" \" + IsPushButtonSprite(2)); Suspend(); }\n"
      "}\n");
  Frame(2, 2, true);
  Frame(2, 22, false);
  Frame(2, 22, true);
  // Moves the cursor away from both buttons and waits longer than the automatic one stays down. It
  // is still down two frames after its click (index 3), so a shorter wait could end too early.
  for (int i = 0; i < 12; ++i) Frame(-50, -50, false);
  EXPECT_EQ(recorder.lines[1], "true false");
  EXPECT_EQ(recorder.lines[3], "true true");
  EXPECT_EQ(recorder.lines.back(), "false true");
}

// The state operations of a button: set without events, events only from the mouse, and the release.
TEST_F(ButtonScriptTest, StatesSetByScriptAndEventsFromTheMouse) {
  const std::string load = std::string(", \"b.bmp\", true, 5, 1, ") + kCells + ")";
  // The script's own PushDown and PushUp change the state but raise no event, so the event queries
  // answer false right after them. Disabling keeps the pushed state, and PushUp clears both. The
  // loop suspends before it logs, so the first line from it belongs to the first Frame.
  Run("function main() {\n"
      "  LoadButtonSprite(1, 2" + load + "; SetButtonSpritePos(1, 0, 0);\n"
      "  PushDownButtonSprite(1); Log(IsPushButtonSprite(1) + \" \" + IsPushDownButtonSprite(1));\n"
      "  DisableButtonSprite(1); Log(IsDisableButtonSprite(1) + \" \" + IsPushButtonSprite(1));\n"
      "  PushUpButtonSprite(1); Log(IsDisableButtonSprite(1) + \" \" + IsPushButtonSprite(1) + \" \" + IsPushUpButtonSprite(1));\n"
      "  while (true) {\n"
      "    Suspend();\n"
      "    Log(IsIntersectMouseButtonSpriteFirst(1) + \" \" + IsPushDownButtonSprite(1) + \" \" + IsPushUpButtonSprite(1));\n"
      "    if (GetMousePosX() == 99) { ReleaseButtonSprite(1); Log(\"\" + IsEnableButtonSprite(1)); }\n"
      "  }\n"
      "}\n");
  Frame(3, 3, false);  // the cursor enters
  Frame(3, 3, true);   // pushed down
  Frame(3, 3, false);
  Frame(3, 3, true);   // a toggle button hit again while down comes up
  Frame(99, 3, false);
  const std::vector<std::string> expected = {"true false",        "true true",         "false false false",
                                             "true false false",  "false true false",  "false false false",
                                             "false false true",  "false false false", "false"};
  EXPECT_EQ(recorder.lines, expected);
  host.Update();
  EXPECT_TRUE(host.GetButtonSpritePool().GetEntries().empty());
}

// ---- particle emitters -------------------------------------------------------------------------------------

class ParticleScriptTest : public GameScriptTest {
 protected:
  void SetUp() override {
    GameScriptTest::SetUp();
    config.Reset();
    host.SetConfigData(&config);
    Picture("p0.bmp", 6, 4);
    Picture("p3.bmp", 10, 8);
  }
  // Finds the live emitter of an id. Removed entries have to be skipped, because a replaced
  // emitter stays listed under the same id until the next Update. Fetch the pointer again after an
  // Update, since that may drop the task.
  const sf::CGameScript_ParticleSpriteTask* Emitter(int id) {
    for (const auto& e : host.GetParticleSpritePool().GetEntries())
      if (e.id == id && !e.removed) return e.task;
    return nullptr;
  }
  VuskGameSDK4th::GameLibrary::CConfigData config{adventuretest::ScreenOf800x600()};
};

// Start edges by direction, pictures 0 and 3 only, the cap, and every listed particle still on its way.
TEST_F(ParticleScriptTest, ParticlesStartOnTheirEdgeAndLeaveByTheOutRules) {
  struct Case {
    int direction;
    char edge;  // l, b, r, t
  };
  // Covers both sides of the limit between left and bottom, 45 and 46. Angles outside the circle
  // are not wrapped: 400 starts at the top, although 40 would lie between two cases that start at
  // the left.
  const Case cases[] = {{0, 'l'}, {45, 'l'}, {46, 'b'}, {90, 'b'}, {180, 'r'}, {270, 't'}, {400, 't'}, {-10, 't'}};
  constexpr float W = 800, H = 600;
  for (const Case& c : cases) {
    const std::string call = "LoadParticleSprite(1, \"p0.bmp\", \"\", \"\", \"p3.bmp\", \"\", " +
                             std::to_string(c.direction) + ", 0, 40);";
    dir.Write("p.nut", call + "\n");
    // The loop never calls Update, so the emitters of earlier cases are still in the pool; Emitter
    // passes over them.
    ASSERT_TRUE(host.RunScriptFile("p.nut"));
    const auto* e = Emitter(1);
    ASSERT_NE(e, nullptr);
    // Speed 0: nothing moves, so every particle still sits where it started.
    ASSERT_FALSE(e->GetParticles().empty()) << c.direction;
    EXPECT_LE(e->GetParticles().size(), 20u * 40u);
    for (const auto& p : e->GetParticles()) {
      ASSERT_TRUE(p.picture == 0 || p.picture == 3) << p.picture;
      int w = 0, h = 0;
      e->GetPictureSize(p.picture, w, h);
      // The fixed coordinate lies just outside the screen, by the picture's own size at the left
      // and top, so a particle slides into view. Along the edge the start runs half a screen past
      // both ends: y from -300 to below 900, x from -400 to below 1200.
      switch (c.edge) {
        case 'l': EXPECT_EQ(p.x, -w); EXPECT_GE(p.y, -H / 2); EXPECT_LT(p.y, 1.5f * H); break;
        case 'r': EXPECT_EQ(p.x, W); EXPECT_GE(p.y, -H / 2); EXPECT_LT(p.y, 1.5f * H); break;
        case 'b': EXPECT_EQ(p.y, H); EXPECT_GE(p.x, -W / 2); EXPECT_LT(p.x, 1.5f * W); break;
        default: EXPECT_EQ(p.y, -h); EXPECT_GE(p.x, -W / 2); EXPECT_LT(p.x, 1.5f * W); break;
      }
    }
  }
  // Flying up at 30 pixels a frame: every listed particle is below the top by less than its height, and
  // each one leaves within the frames it needs to cross the screen.
  dir.Write("up.nut", "LoadParticleSprite(2, \"p0.bmp\", \"\", \"\", \"p3.bmp\", \"\", 90, 30, 40);\n"
                      "LoadParticleSprite(3, \"p0.bmp\", \"p0.bmp\", \"p0.bmp\", \"p0.bmp\", \"p0.bmp\", 90, 30, 0);\n");
  ASSERT_TRUE(host.RunScriptFile("up.nut"));
  // A count of 0 gives an emitter that exists but never has particles, even with all five pictures
  // set; it is checked again after the frames.
  EXPECT_TRUE(Emitter(3)->GetParticles().empty());
  // A crossing from y = 600 to above the top takes about 21 frames at 30 pixels each, so 100
  // frames let particles start and leave several times.
  for (int frame = 0; frame < 100; ++frame) {
    host.Update();
    for (const auto& p : Emitter(2)->GetParticles()) {
      int w = 0, h = 0;
      Emitter(2)->GetPictureSize(p.picture, w, h);
      // Direction 90 points up, and y grows downwards on the screen, so the speed must be
      // negative.
      ASSERT_LT(p.vy, 0);
      ASSERT_GE(p.y, -h);
      ASSERT_LE(p.y, H);
      ASSERT_FALSE(p.out);
    }
  }
  EXPECT_TRUE(Emitter(3)->GetParticles().empty());
  dir.Write("rel.nut", "SetParticleSpriteBright(2, 999); ReleaseParticleSprite(2); Log(\"\" + IsEnableParticleSprite(2));\n");
  ASSERT_TRUE(host.RunScriptFile("rel.nut"));
  EXPECT_EQ(recorder.lines.back(), "false");
  host.Update();
  EXPECT_EQ(Emitter(2), nullptr);
}

// A count of a million would make a million draws a frame, a thousand times over before the load returns:
// counts are held to what a frame can carry, and the script's author reads why in the log.
TEST_F(ParticleScriptTest, AnAbsurdCountIsHeldToTheMostAFrameCarries) {
  constexpr int kMost = sf::CGameScript_ParticleSpriteTask::kMaxCount;
  struct Case {
    int count, used;
    // A count equal to the limit passes silently and one more is cut and logged. A negative count
    // becomes 0 and is logged as well.
    bool logged;
  } const cases[] = {{40, 40, false}, {kMost, kMost, false}, {kMost + 1, kMost, true}, {1000000, kMost, true},
                     {-5, 0, true}};
  for (const Case& c : cases) {
    // A new capture for each case keeps a message from an earlier count from satisfying the search
    // below.
    enginetest::LogCapture log;
    dir.Write("many.nut", "LoadParticleSprite(1, \"p0.bmp\", \"\", \"\", \"\", \"\", 90, 2, " + std::to_string(c.count) + ");\n");
    ASSERT_TRUE(host.RunScriptFile("many.nut"));
    const auto* e = Emitter(1);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->GetCount(), c.used) << c.count;
    EXPECT_LE(e->GetParticles().size(), static_cast<size_t>(20 * c.used));
    const auto lines = log.Lines();
    const bool logged = std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
      // The message is expected to name the count the script asked for, not the one it was held
      // to.
      return line.find("particle count " + std::to_string(c.count)) != std::string::npos;
    });
    EXPECT_EQ(logged, c.logged) << c.count;
  }
}

TEST_F(ParticleScriptTest, BrightnessScalesTheAddedColour) {
  dir.Write("b.nut", "LoadParticleSprite(1, \"p0.bmp\", \"\", \"\", \"\", \"\", 0, 0, 40); SetParticleSpriteBright(1, 0);\n");
  ASSERT_TRUE(host.RunScriptFile("b.nut"));
  // The load fills the list before it returns, so there is something to draw without any Update.
  ASSERT_FALSE(Emitter(1)->GetParticles().empty());
  auto* rec = Record(device);
  rec->ClearCalls();
  ASSERT_TRUE(device->BeginScene());
  host.Draw();
  ASSERT_TRUE(device->EndScene());
  const auto draws = Vertices(rec);
  // One draw for each particle even at brightness 0: nothing is skipped, unlike a divided sprite
  // at 0.
  ASSERT_EQ(draws.size(), Emitter(1)->GetParticles().size());
  // The mask leaves alpha out. Here brightness goes into red, green and blue, whereas a sprite
  // carries it in alpha.
  for (const auto& d : draws) EXPECT_EQ(d[0].color & 0xFFFFFF, 0u);
}

}  // namespace
}  // namespace scriptframetest
