// The adventure-script compiler of tools/, checked through the engine's own loader.

#include <gtest/gtest.h>

#include "adventure/script_command_control.h"
#include "tools/adv_script.h"

using VuskGameSDK4th::GameLibrary::CScriptCommandControl;
using VuskGameSDK4th::GameLibrary::SCRIPT_COMMAND;

namespace {

// The sources' literals are Shift-JIS already, so the UTF-8 the compiler reads is spelt out: U+7DBE.
const std::string kAyaSjis = "\x88\xBB";

// Compiles and loads a text; the control is empty when the text does not compile.
bool CompileAndLoad(const std::string& text, CScriptCommandControl& control, std::string* error = nullptr) {
  std::vector<advscript::Record> records;
  std::string message;
  if (!advscript::Compile(text, "t.adv", &records, &message)) {
    if (error) *error = message;
    control.ClearAll();
    return false;
  }
  const auto bytes = advscript::WriteScript(records);
  return control.LoadFromMemory("t", bytes.data(), bytes.size());
}

TEST(ScriptCompiler, EveryCommandAndFieldRoundTrips) {
  const auto names = advscript::CommandNames();
  EXPECT_EQ(names.size(), 75u);  // one name per command class, and "start" beside "comment" for code 0
  std::string text;
  for (const auto& [name, code] : names) {
    text += name;
    for (int i = 0; i < 32; ++i) text += " i" + std::to_string(i) + "=" + std::to_string(code * 100 - i);
    for (int i = 0; i < 32; ++i) text += " s" + std::to_string(i) + "=\"" + name + std::to_string(i) + "\"";
    text += " note=\"" + name + "\" x1=" + std::to_string(code) + " x2=0xFFFFFFFF\n";
  }
  CScriptCommandControl control(nullptr);
  ASSERT_TRUE(CompileAndLoad(text, control));
  ASSERT_EQ(control.GetCommandCount(), static_cast<int>(names.size()) + 1);
  for (size_t n = 0; n < names.size(); ++n) {
    const auto& [name, code] = names[n];
    const SCRIPT_COMMAND* c = control.GetCommandAt(static_cast<int>(n) + 1);
    EXPECT_EQ(c->m_Code, code) << name;
    EXPECT_EQ(c->m_Id, n + 2) << name;
    EXPECT_EQ(c->m_NextId, n + 1 < names.size() ? n + 3 : 0u) << name;
    for (int i = 0; i < 32; ++i) EXPECT_EQ(c->m_Arg[static_cast<size_t>(i)], code * 100 - i) << name;
    for (int i = 0; i < 32; ++i) EXPECT_EQ(c->m_Str[static_cast<size_t>(i)], name + std::to_string(i)) << name;
    EXPECT_EQ(c->m_Text, name);
    EXPECT_EQ(c->m_Extra[0], static_cast<uint32_t>(code));
    EXPECT_EQ(c->m_Extra[1], 0xFFFFFFFFu);
  }
  EXPECT_EQ(control.GetCommandAt(0)->m_Id, 1u) << "the entry comes first";
  EXPECT_EQ(control.GetCommandAt(0)->m_NextId, 2u);
}

TEST(ScriptCompiler, NamedKeysIdsTargetsAndTexts) {
  const std::string text =
      "// a comment line\n"
      "\n"
      "Wait ms=500 FIXED=1 hold=0 click=1 rclick=1   // trailing comment\n"
      "10: showmsg name=\"\xE7\xB6\xBE\" text=\"say \"\"hi\"\"\" voice=\"a\\b\" volume=-5 pan=0x10\n"
      "pushmessagelog text=\"one\" \"two\" -> 30\n"
      "isplayview replay=end b1=10 -> end\n"
      "30: 250 i0=-2147483648 i1=4294967295\n";
  CScriptCommandControl control(nullptr);
  ASSERT_TRUE(CompileAndLoad(text, control));
  const SCRIPT_COMMAND* wait = control.FindCommand(2);
  ASSERT_NE(wait, nullptr);
  EXPECT_EQ(wait->m_Code, 2);
  EXPECT_EQ(std::vector<int>(wait->m_Arg.begin(), wait->m_Arg.begin() + 5), (std::vector<int>{500, 1, 0, 1, 1}));
  EXPECT_EQ(wait->m_NextId, 10u);
  const SCRIPT_COMMAND* message = control.FindCommand(10);
  EXPECT_EQ(message->m_Str[0], kAyaSjis);
  EXPECT_EQ(message->m_Str[1], "say \"hi\"");
  EXPECT_EQ(message->m_Str[2], "a\\b");
  EXPECT_EQ(message->m_Arg[0], -5);
  EXPECT_EQ(message->m_Arg[1], 16);
  EXPECT_EQ(message->m_NextId, 11u);
  const SCRIPT_COMMAND* log = control.FindCommand(11);
  EXPECT_EQ(log->m_Str[1], "one\ntwo");
  EXPECT_EQ(log->m_NextId, 30u);
  const SCRIPT_COMMAND* branch = control.FindCommand(12);
  EXPECT_EQ(branch->m_BranchId[0], 0u);
  EXPECT_EQ(branch->m_BranchId[1], 10u);
  EXPECT_EQ(branch->m_NextId, 0u);
  const SCRIPT_COMMAND* raw = control.FindCommand(30);
  EXPECT_EQ(raw->m_Code, 250);
  EXPECT_EQ(raw->m_Arg[0], INT32_MIN);
  EXPECT_EQ(raw->m_Arg[1], -1);
  EXPECT_EQ(raw->m_NextId, 0u) << "the last line ends the script";

  // A byte-order mark and Windows line ends are no part of the commands.
  ASSERT_TRUE(CompileAndLoad("\xEF\xBB\xBFwait ms=5\r\nshowmsg text=\"a\"\r\n", control));
  EXPECT_EQ(control.FindCommand(2)->m_Arg[0], 5);
  EXPECT_EQ(control.FindCommand(3)->m_Str[1], "a");

  // An explicit entry is kept as written.
  ASSERT_TRUE(CompileAndLoad("5: wait\n1: start -> 5\n", control));
  EXPECT_EQ(control.GetCommandCount(), 2);
  EXPECT_EQ(control.GetCurrentId(), 1u);
  EXPECT_EQ(control.GetNextId(1), 5u);
}

TEST(ScriptCompiler, BadInputIsRefusedWithFileLineAndReason) {
  const std::pair<const char*, const char*> cases[] = {
      {"wait\nfrobnicate\n", "t.adv:2: unknown command 'frobnicate'"},
      {"wait ms=abc\n", "t.adv:1: 'abc' is not a 32-bit number"},
      {"wait ms=4294967296\n", "t.adv:1: '4294967296' is not a 32-bit number"},
      {"wait i32=1\n", "t.adv:1: unknown parameter 'i32'"},
      {"wait colour=1\n", "t.adv:1: unknown parameter 'colour'"},
      {"wait ms=1 ms=2\n", "t.adv:1: 'ms' is given twice"},
      {"wait ms\n", "t.adv:1: 'key=value' or '-> target' is expected"},
      {"2: wait\n2: wait\n", "t.adv:2: command id 2 is already used on line 1"},
      {"wait\n\nwait -> 9\n", "t.adv:3: no command has the id 9"},
      {"isplayview replay=7\n", "t.adv:1: no command has the id 7"},
      {"wait -> 2 -> 3\n", "t.adv:1: the next command is given twice"},
      {"wait -> soon\n", "t.adv:1: 'soon' is not a command id or 'end'"},
      {"showmsg text=\"open\n", "t.adv:1: a text is not closed with '\"'"},
      {"showmsg text=5\n", "t.adv:1: a text in double quotes is expected"},
      {"showmsg text=\"\xF0\x9F\x98\x80\"\n", "t.adv:1: 'text' holds a character without a Shift-JIS form"},
      {"4294967294: wait\n", "t.adv:1: '4294967294' is not a command id (1 to 4294967293)"},
      // A command stored with id 0 is numbered only by the loader, so nothing could lead to it: the line
      // before it would end the script there.
      {"wait\n0: showmsg text=\"a\"\nwait\n",
       "t.adv:2: 0 is not a command id: a command needs an id from 1 (a line without one gets the next)"},
      {"4294967293: wait\nwait\n", "t.adv:2: no command id is left after 4294967293"},
      {"7:\n", "t.adv:1: a command name is expected"},
  };
  for (const auto& [text, expected] : cases) {
    CScriptCommandControl control(nullptr);
    std::string error;
    EXPECT_FALSE(CompileAndLoad(text, control, &error)) << text;
    EXPECT_EQ(error, expected) << text;
  }
}

TEST(ScriptCompiler, EveryErrorOfAFileIsReportedInLineOrder) {
  // A line with an error still takes its id, so the lines that lead to it are no errors of their own.
  const std::string text =
      "wait -> 5\n"
      "showmsg text=\"open\n"
      "frobnicate\n"
      "5: wait ms=x\n"
      "wait -> 40\n"
      "0: wait\n";
  CScriptCommandControl control(nullptr);
  std::string error;
  EXPECT_FALSE(CompileAndLoad(text, control, &error));
  EXPECT_EQ(error,
            "t.adv:2: a text is not closed with '\"'\n"
            "t.adv:3: unknown command 'frobnicate'\n"
            "t.adv:4: 'x' is not a 32-bit number\n"
            "t.adv:5: no command has the id 40\n"
            "t.adv:6: 0 is not a command id: a command needs an id from 1 (a line without one gets the next)");
  EXPECT_EQ(control.GetCommandCount(), 0);
}

TEST(ScriptCompiler, TheBuildCompiledTheTestScripts) {
  CScriptCommandControl control(nullptr);
  ASSERT_TRUE(control.Load(std::string(ADVENTURE_TESTDATA_DIR) + "/scr/flow.txt"));
  EXPECT_EQ(control.GetCommandAt(2)->m_Str[0], kAyaSjis);
  EXPECT_EQ(control.GetCommandAt(2)->m_Str[2], "aya001");
}

}  // namespace
