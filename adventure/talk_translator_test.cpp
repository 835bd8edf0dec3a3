/*
 * Checks the process-wide command table, the message and flow commands, and the look-ahead that
 * asks for pictures and sounds early. Commands run against a recording target that logs each call
 * as text, so comparing the whole list also checks order, number and arguments. RunCommand takes a
 * single command through a factory, while LookAhead loads a script and starts PreloadAhead at its
 * first command. The look-ahead's gates are process-wide, so a test sets them through a scoped
 * object before it runs commands.
 */
#include "adventure/talk_translator.h"

#include <gtest/gtest.h>

#include <typeinfo>

#include "adventure/testing/recording_target.h"
#include "adventure/trans_message_commands.h"
#include "platform/profile.h"

using namespace VuskGameSDK4th::GameLibrary;
using adventuretest::RecordingTarget;

namespace {

std::string TestScript(const char* stem) { return std::string(ADVENTURE_TESTDATA_DIR) + "/scr/" + stem + ".txt"; }

// The look-ahead's gates for one test: texture memory in bytes and debug mode.
class Gates {
 public:
  // Two values of 0 or more make the result independent of the machine's texture memory and of the
  // init script. A memory of 0 closes the look-ahead, which needs more than 0x5000000 bytes.
  Gates(int64_t textureMemory, int debugMode) { SetPreloadAheadGates(textureMemory, debugMode); }
  // Goes back to asking the device and the init script, not to the values before, so the end of an
  // inner Gates also ends the override of an outer one.
  ~Gates() { SetPreloadAheadGates(-1, -1); }
};

// Returns the command's status, or -1 when the code has no object. Create binds the shared table
// object to the target, and Release does not undo that, so the object must be bound again through
// a factory before it is used with another target.
int RunCommand(RecordingTarget& target, const SCRIPT_COMMAND& command) {
  CTalkTranslatorFactory factory(&target);
  IScriptTranslator* translator = factory.Create(command.m_Code);
  EXPECT_NE(translator, nullptr) << "code " << command.m_Code;
  // EXPECT_NE only records the failure and goes on, so this return keeps a null translator from
  // being called.
  if (translator == nullptr) return -1;
  const int status = translator->Execute(command);
  factory.Release(translator);
  return status;
}

// Arguments and strings fill their arrays from index 0, and the lists must fit them. The id is 42
// unless the test replaces it.
SCRIPT_COMMAND Command(int code, std::initializer_list<int> args = {}, std::initializer_list<const char*> strings = {}) {
  SCRIPT_COMMAND c;
  c.m_Code = code;
  c.m_Id = 42;
  size_t n = 0;
  for (int a : args) c.m_Arg[n++] = a;
  n = 0;
  for (const char* s : strings) c.m_Str[n++] = s;
  return c;
}

TEST(TalkTranslator, TheTableHoldsOneObjectPerCodeAndSendsOutsideCodesToSlotZero) {
  CTalkTranslatorCreator& table = GetTalkTranslatorCreator();
  EXPECT_EQ(&table, &GetTalkTranslatorCreator());
  const std::pair<int, const std::type_info*> filled[] = {
      {0, &typeid(CTransComment)},        {1, &typeid(CTransComment)},         {2, &typeid(CTransWait)},
      {3, &typeid(CTransShowMsgWindow)},  {4, &typeid(CTransHideMsgWindow)},   {5, &typeid(CTransShowMsg)},
      {6, &typeid(CTransShowBalloon)},    {7, &typeid(CTransHideBalloon)},     {8, &typeid(CTransHideAllBalloon)},
      {60, &typeid(CTransIsPlayView)},    {73, &typeid(CTransIsZangekiWait)},  {89, &typeid(CTransPushMessageLog)},
  };
  for (const auto& [code, type] : filled) {
    ASSERT_NE(table.GetTranslator(code), nullptr) << code;
    // typeid of the dereferenced pointer gives the class of the object itself, not
    // CTalkTranslatorBase.
    EXPECT_EQ(typeid(*table.GetTranslator(code)), *type) << code;
  }
  EXPECT_NE(table.GetTranslator(0), table.GetTranslator(1)) << "two objects of one class";
  for (int code : {-1, 200, 250, INT32_MIN}) EXPECT_EQ(table.GetTranslator(code), table.GetTranslator(0)) << code;
  // These codes lie inside the table but no family fills them, so they give null instead of
  // falling back to slot 0.
  for (int code : {23, 25, 29, 49, 55, 61, 70, 76, 102, 199}) EXPECT_EQ(table.GetTranslator(code), nullptr) << code;

  // A factory binds the shared object to its own talk manager.
  RecordingTarget a, b;
  CTalkTranslatorFactory fa(&a), fb(&b);
  auto* fromA = static_cast<CTalkTranslatorBase*>(fa.Create(3));
  // Has to be checked before fb creates the same code: both factories hand out one object, and the
  // second Create binds it to b.
  EXPECT_EQ(fromA->GetMediator(), &a);
  auto* fromB = static_cast<CTalkTranslatorBase*>(fb.Create(3));
  EXPECT_EQ(fromA, fromB);
  EXPECT_EQ(fromB->GetMediator(), &b);
  EXPECT_EQ(fa.Create(25), nullptr);
}

TEST(TalkTranslator, MessageAndFlowCommands) {
  // With the look-ahead closed, the recorded calls are the command's own.
  Gates gates(0, 0);
  struct Case {
    const char* what;
    SCRIPT_COMMAND command;
    int status;
    std::vector<std::string> calls;
  };
  // The expected frames are the milliseconds x 60 / 1000 with the fraction dropped, plus 2: 500 ms
  // gives 30 + 2 = 32, 0 ms gives 2, and INT32_MAX gives 128849018 + 2, where the product no
  // longer fits in 32 bits. The four digits after the frames are arguments 1 to 4. A message
  // completes its voice name, while the log-only command keeps it as written, except that a bare
  // voice\.ogg becomes empty.
  const Case cases[] = {
      {"comment", Command(0), 2, {}},
      {"code 250 runs as a comment", Command(250), 2, {}},
      {"code -1 runs as a comment", Command(-1), 2, {}},
      {"wait 500 ms at 60 frames a second", Command(2, {500, 1, 0, 1, 0}), 1, {"SetWait 32 1010"}},
      {"wait 0 ms", Command(2, {0, 0, 1, 0, 1}), 1, {"SetWait 2 0101"}},
      {"wait of a huge time", Command(2, {INT32_MAX}), 1, {"SetWait 128849020 0000"}},
      {"show window", Command(3), 1, {"ShowMsgWindow"}},
      {"hide window", Command(4), 1, {"HideMsgWindow"}},
      {"show balloon", Command(6), 1, {}},
      {"hide balloon", Command(7), 2, {}},
      {"hide all balloons", Command(8), 2, {}},
      {"slash wait", Command(73), 1, {"SetSlashWait"}},
      {"message", Command(5, {90, -20}, {"Aya", "Hello", "aya001"}), 1,
       {"SetMessage [Aya][Hello][voice\\aya001.ogg] 90 -20 type 0", "ShowMsgWindowWithText"}},
      {"log only, voice kept as written", Command(89, {70, 5}, {"Aya", "Old", "aya002"}), 2,
       {"AddLog [Aya][Old][aya002] 70 5 type 0"}},
      {"log only, the empty voice", Command(89, {}, {"", "t", "voice\\.ogg"}), 2, {"AddLog [][t][] 0 0 type 0"}},
  };
  for (const Case& c : cases) {
    RecordingTarget target;
    EXPECT_EQ(RunCommand(target, c.command), c.status) << c.what;
    EXPECT_EQ(target.calls, c.calls) << c.what;
  }
}

TEST(TalkTranslator, AMessageShowsAtOnceAtFullSpeedOrWhileSkipping) {
  Gates gates(0, 0);
  RecordingTarget target;
  // The setting alone is enough here, as this target is not skipping; the next target skips with
  // the setting left as it was.
  target.config.SetSetting(4, 100);
  RunCommand(target, Command(5, {}, {"", "t", ""}));
  // Only the last call is compared, because SetMessage is recorded before the call that shows the
  // text.
  EXPECT_EQ(target.calls.back(), "ShowTextNow");
  RecordingTarget skipping;
  skipping.skipping = true;
  RunCommand(skipping, Command(5, {}, {"", "t", ""}));
  EXPECT_EQ(skipping.calls.back(), "ShowTextNow");
  RecordingTarget normal;
  RunCommand(normal, Command(5, {}, {"", "t", ""}));
  EXPECT_EQ(normal.calls.back(), "ShowMsgWindowWithText");
}

TEST(TalkTranslator, VoiceNamesAreCompleted) {
  // Folder and extension are each added only where missing. The extension is matched by case, so
  // a.OGG gets a second one, and a name shorter than the extension is completed like the others. A
  // name with nothing between folder and extension counts as no voice.
  const std::pair<const char*, const char*> cases[] = {
      {"aya001", "voice\\aya001.ogg"},        {"voice\\aya001", "voice\\aya001.ogg"},
      {"aya001.ogg", "voice\\aya001.ogg"},    {"voice\\aya001.ogg", "voice\\aya001.ogg"},
      {"voice\\.ogg", ""},                    {"", ""},
      {"sub\\a.OGG", "voice\\sub\\a.OGG.ogg"}, {"og", "voice\\og.ogg"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(CompleteVoiceName(in), out) << in;
}

TEST(TalkTranslator, IsPlayViewJumpsOnlyInAReplayTalkManager) {
  Gates gates(0, 0);
  for (bool replay : {false, true}) {
    RecordingTarget target;
    target.replay = replay;
    ASSERT_TRUE(target.control.Load(TestScript("flow")));
    const SCRIPT_COMMAND* isPlayView = nullptr;
    for (int i = 0; i < target.control.GetCommandCount(); ++i)
      if (target.control.GetCommandAt(i)->m_Code == 60) isPlayView = target.control.GetCommandAt(i);
    ASSERT_NE(isPlayView, nullptr);
    // Starts the script at the command itself, so an unchanged position shows that no jump was
    // made; in a replay the position moves to id 40.
    target.control.SetPosition(isPlayView->m_Id);
    EXPECT_EQ(RunCommand(target, *isPlayView), replay ? 4 : 2);
    EXPECT_EQ(target.control.GetCurrentId(), replay ? 40u : isPlayView->m_Id);
  }
}

TEST(TalkTranslator, EveryCommandIsRecordedAsRead) {
  Gates gates(0, 0);
  RecordingTarget target;
  for (int code : {0, 2, 3, 4, 5, 6, 7, 8, 60, 73, 89}) {
    SCRIPT_COMMAND c = Command(code);
    // A separate id for each code, such as 160 for code 60, keeps the mark of one command from
    // satisfying the check of another.
    c.m_Id = static_cast<uint32_t>(100 + code);
    RunCommand(target, c);
    EXPECT_TRUE(target.config.GetReadChecker().IsRead("scr\\test.txt", c.m_Id)) << code;
  }
}

// The look-ahead's requests from the first command of a script.
std::vector<std::string> LookAhead(const char* stem, int64_t textureMemory, int debugMode, bool skipping = false) {
  Gates gates(textureMemory, debugMode);
  RecordingTarget target;
  target.skipping = skipping;
  EXPECT_TRUE(target.control.Load(TestScript(stem)));
  // The command after id 1 is the script's first. It must be a wait or a message, or PreloadAhead
  // returns without walking.
  const SCRIPT_COMMAND* first = target.control.FindCommand(target.control.GetNextId(1));
  EXPECT_NE(first, nullptr);
  if (first == nullptr) return {};
  // The walk begins at the command after this one, so nothing is requested for the first command
  // itself.
  PreloadAhead(*first, target);
  return target.calls;
}

TEST(TalkTranslator, LookAheadBuildsWhatTheNextCommandsLoadUpToTheNextWait) {
  // One byte above the limit, which the available memory must exceed and not just reach.
  const int64_t kRoomy = 0x5000001;
  // Requests come in script order, with values already converted: a scroll speed of 1500 becomes
  // 1.5, and voice slot 28 becomes channel 29. The movie's file is requested although the rule
  // file has used up the walk's single request of that kind.
  const std::vector<std::string> expected = {
      "file [rule\\first.bmp]",
      "image 100 0 [bg\\01.bmp] 0 0 0 0 0 0",
      "image 100 0 [cg\\01.bmp] 0 0 0 0 0 0",
      "image 200 0 [ch\\centre.bmp] 0 0 0 0 0 0",
      "image 400 0 [ch\\left.bmp] 0 0 0 0 0 0",
      "image 300 0 [ch\\right.bmp] 0 0 0 0 0 0",
      "image 500 1 [sp\\a.bmp] 0 0 0 0 0 0",
      "anime 502 0 [sp\\anime.bmp] 8 2 1 0 0 0",
      "sound 0 3 [bgm\\01.ogg]",
      "sound 1 29 [se\\01.ogg]",
      "sound 2 29 [voice\\v01.ogg]",
      "noise 10000 0 [] 800 600 0 0 0 0",
      "zangeki 100001 0 [] 1 2 3 0 0 0",
      "sand 9998 0 [] 2 1 3 1 0 0",
      "rain 9997 0 [] 5 4 6 0 0 0",
      "rainex 9996 0 [] 2 1 3 4 5 1",
      "aura 600 1 [sp\\aura.bmp] 12 0 0 0 0 0",
      "scrollx 700 0 [bg\\scroll.bmp] 0 0 0 0 0 0 speed 1.5",
      "scrolly 701 0 [bg\\scrolly.bmp] 0 0 0 0 0 0 speed -0.25",
      "noiseex 10000 0 [noise\\n.bmp] 800 600 0 0 0 0",
      "particle1 800 0 [] 3 0 0 0 0 0 {p\\0.bmp,p\\1.bmp, 2.5 0.5 90 30 40 10 20}",
      "file [mov\\film.mpg]",
      "anime2 900 0 [an\\a.txt] 4 1 0 0 0 0",
  };
  EXPECT_EQ(LookAhead("lookahead", kRoomy, 0), expected);

  auto skipping = expected;
  // Relies on the frame-sheet layer being the last request in the script.
  skipping.pop_back();
  EXPECT_EQ(LookAhead("lookahead", kRoomy, 0, true), skipping) << "no frame-sheet layers while skipping";
  EXPECT_TRUE(LookAhead("lookahead", 0x5000000, 0).empty()) << "80 MiB or less: no look-ahead";
  EXPECT_TRUE(LookAhead("lookahead", kRoomy, 1).empty()) << "debug mode: no look-ahead";
}

// A blur the walk meets for a picture it asked for is asked for with that picture, so the blurred picture
// can be made before the frame that first shows it.
TEST(TalkTranslator, LookAheadAsksForAPicturesBlurWithThePicture) {
  // The walk remembers its picture requests by layer. The blur repeats the one for layer 200 with
  // 40 added, and the plain request stays.
  EXPECT_EQ(LookAhead("lookahead_blur", 0x5000001, 0),
            (std::vector<std::string>{"image 200 0 [ch\\centre.bmp] 0 0 0 0 0 0",
                                      "image 500 1 [sp\\a.bmp] 0 0 0 0 0 0",
                                      "image 200 0 [ch\\centre.bmp] 0 0 0 0 0 0 blur 40"}));
}

TEST(TalkTranslator, LookAheadEndsWhereALoopComesRoundAgain) {
  // The walk stops at the first id it meets twice. Without that, a loop with no wait or message
  // would repeat its requests until the limit of 10000 commands.
  EXPECT_EQ(LookAhead("lookahead_cycle", 0x5000001, 0),
            (std::vector<std::string>{"image 100 0 [bg\\loop.bmp] 0 0 0 0 0 0"}));
}

TEST(TalkTranslator, PastTheScriptsEndTheLookAheadWalksTheOpeningOfTheFollowingScript) {
  Gates gates(0x5000001, 0);
  RecordingTarget target;
  ASSERT_TRUE(target.control.Load(TestScript("lookahead_end")));
  const SCRIPT_COMMAND* message = target.control.FindCommand(target.control.GetNextId(1));
  ASSERT_NE(message, nullptr);
  const SCRIPT_COMMAND* wait = target.control.FindCommand(message->m_NextId);
  ASSERT_NE(wait, nullptr);
  CScriptCommandControl next(nullptr), open(nullptr);
  ASSERT_TRUE(next.Load(TestScript("lookahead_next")));
  ASSERT_TRUE(open.Load(TestScript("lookahead_open")));

  target.following = &next;
  // The wait directly follows the message, so this walk stops there and reports that the script's
  // end was not reached.
  PreloadAhead(*message, target);
  EXPECT_EQ(target.calls, std::vector<std::string>{}) << "the next wait comes before the end";
  EXPECT_EQ(target.followingAsked, 0) << "the following script is not asked for before the end";

  // Requested between the wait and the script's end, so these come first in each case, whatever
  // follows.
  const std::vector<std::string> thisScript = {"file [rule\\last.bmp]", "image 100 0 [cg\\last.bmp] 0 0 0 0 0 0"};
  struct Case {
    const char* what;
    const CScriptCommandControl* following;
    std::vector<std::string> more;
  } cases[] = {
      // One file request a walk, as within one script; the walk ends at the first wait of the new script.
      {"following script", &next, {"image 100 0 [bg\\next.bmp] 0 0 0 0 0 0", "sound 0 0 [bgm\\next.ogg]"}},
      {"none, or missing or damaged", nullptr, {}},
      {"a following script without a wait ends the walk at its end", &open,
       {"image 100 0 [bg\\open.bmp] 0 0 0 0 0 0"}},
  };
  for (const Case& c : cases) {
    target.calls.clear();
    target.following = c.following;
    target.followingAsked = 0;
    PreloadAhead(*wait, target);
    std::vector<std::string> expected = thisScript;
    expected.insert(expected.end(), c.more.begin(), c.more.end());
    EXPECT_EQ(target.calls, expected) << c.what;
    // The following script is asked for once even when there is none. When it ends without a wait,
    // the walk does not go on to a third script.
    EXPECT_EQ(target.followingAsked, 1) << c.what;
  }

  // The gates hold past the end as well.
  Gates debug(0x5000001, 1);
  // The inner gates overwrite the outer ones and leave the memory sufficient, so debug mode alone
  // stops the look-ahead here.
  target.calls.clear();
  target.following = &next;
  PreloadAhead(*wait, target);
  EXPECT_TRUE(target.calls.empty());
}

TEST(TalkTranslator, TheLookAheadIsLeftToWaitsAndMessages) {
  Gates gates(0x5000001, 0);
  RecordingTarget target;
  ASSERT_TRUE(target.control.Load(TestScript("lookahead_cycle")));
  PreloadAhead(*target.control.FindCommand(20), target);  // a show-window command
  EXPECT_TRUE(target.calls.empty());
  // The read mark is set before the gates and the command code are looked at, so it does not
  // depend on a look-ahead.
  EXPECT_TRUE(target.config.GetReadChecker().IsRead("scr\\test.txt", 20));
}

}  // namespace
