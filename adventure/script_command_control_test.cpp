#include "adventure/script_command_control.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "adventure/testing/archive_bytes.h"
#include "base/testing/log_capture.h"
#include "base/testing/temp_folder.h"
#include "tools/adv_script.h"

using namespace VuskGameSDK4th::GameLibrary;
using advscript::Record;

namespace {

Record Rec(uint32_t id, int code, uint32_t next) {
  Record r;
  r.id = id;
  r.code = code;
  r.next = next;
  return r;
}

bool LoadRecords(CScriptCommandControl& control, const std::vector<Record>& records) {
  const auto bytes = advscript::WriteScript(records);
  return control.LoadFromMemory("scr\\test.txt", bytes.data(), bytes.size());
}

// Command objects whose status the test decides per code; every run is logged by command id.
class ScriptedFactory : public IScriptTranslatorFactory {
 public:
  class Command : public IScriptTranslator {
   public:
    explicit Command(ScriptedFactory* owner) : m_owner(owner) {}
    int Execute(const SCRIPT_COMMAND& command) override {
      m_owner->runs.push_back(command.m_Id);
      if (m_owner->onRun) m_owner->onRun(command);
      return m_owner->statusOfCode.at(command.m_Code);
    }

   private:
    ScriptedFactory* m_owner;
  };
  IScriptTranslator* Create(int code) override { return statusOfCode.count(code) ? &command : nullptr; }
  void Release(IScriptTranslator*) override { ++released; }

  std::map<int, int> statusOfCode;
  std::vector<uint32_t> runs;
  std::function<void(const SCRIPT_COMMAND&)> onRun;
  int released = 0;
  Command command{this};
};

TEST(ScriptCommandControl, LoadsEveryFieldOfARecord) {
  Record r = Rec(1, 5, 7);
  r.extra = {0xA1, 0xB2};
  for (int i = 0; i < 32; ++i) r.args[static_cast<size_t>(i)] = -i * 1000;
  for (int i = 0; i < 32; ++i) r.strings[static_cast<size_t>(i)] = "s" + std::to_string(i);
  r.branch[0] = 7;
  r.branch[15] = 99;  // names no command: becomes 0
  r.text = "command text";
  CScriptCommandControl control(nullptr);
  ASSERT_TRUE(LoadRecords(control, {r, Rec(7, 0, 0)}));
  const SCRIPT_COMMAND* c = control.GetCommandAt(0);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->m_Id, 1u);
  EXPECT_EQ(c->m_Code, 5);
  EXPECT_EQ(c->m_Extra[1], 0xB2u);
  EXPECT_EQ(c->m_Arg[31], -31000);
  EXPECT_EQ(c->m_Str[31], "s31");
  EXPECT_EQ(c->m_Text, "command text");
  EXPECT_EQ(c->m_NextId, 7u);
  EXPECT_EQ(c->m_BranchId[0], 7u);
  EXPECT_EQ(c->m_BranchId[15], 0u);
  EXPECT_EQ(control.GetScriptName(), "scr\\test.txt");
  EXPECT_EQ(control.GetCurrentId(), 1u);
  EXPECT_EQ(control.GetCommandAt(2), nullptr);
  EXPECT_EQ(control.GetCommandAt(-1), nullptr);
}

TEST(ScriptCommandControl, IdsTargetsAndNewIds) {
  CScriptCommandControl control(nullptr);
  // Unknown targets become 0; duplicates resolve to the first in file order.
  ASSERT_TRUE(LoadRecords(control, {Rec(1, 0, 2), Rec(2, 10, 50), Rec(2, 11, 1), Rec(3, 12, 0)}));
  EXPECT_EQ(control.FindCommand(2)->m_Code, 10);
  EXPECT_EQ(control.SetPosition(2)->m_Code, 10);
  EXPECT_EQ(control.GetNextId(2), 0u);
  EXPECT_EQ(control.FindCommand(0), nullptr);
  EXPECT_EQ(control.FindCommand(4), nullptr);
  EXPECT_EQ(control.SetPosition(4), nullptr);
  EXPECT_TRUE(control.IsEnd());
  EXPECT_EQ(control.GetCurrentId(), 0u);

  struct Case {
    const char* what;
    std::vector<Record> records;
    uint32_t expected;
  };
  const Case cases[] = {
      {"after ids 1 to 10", {Rec(1, 0, 0), Rec(0, 0, 0), Rec(2, 0, 0), Rec(3, 0, 0), Rec(4, 0, 0), Rec(5, 0, 0),
                             Rec(6, 0, 0), Rec(7, 0, 0), Rec(8, 0, 0), Rec(9, 0, 0), Rec(10, 0, 0)}, 11},
      {"with only id 1", {Rec(1, 0, 0), Rec(0, 0, 0)}, 3},
      // The id-0 record comes first: a new id taken at that point would repeat the later record's 3.
      {"before a later record", {Rec(0, 0, 0), Rec(1, 0, 0), Rec(3, 0, 0)}, 4},
      {"below the end mark", {Rec(0, 0, 0), Rec(0xFFFFFFFDu, 0, 0), Rec(3, 0, 0)}, 4},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(LoadRecords(control, c.records)) << c.what;
    uint32_t assigned = 0;
    for (int i = 0; i < control.GetCommandCount(); ++i)
      if (c.records[static_cast<size_t>(i)].id == 0) assigned = control.GetCommandAt(i)->m_Id;
    EXPECT_EQ(assigned, c.expected) << c.what;
    EXPECT_EQ(control.FindCommand(assigned), control.GetCommandAt(c.records[0].id == 0 ? 0 : 1)) << c.what;
  }
  SCRIPT_COMMAND added;
  EXPECT_EQ(control.AddCommand(added), 5u);
  added.m_Id = 3;
  EXPECT_EQ(control.AddCommand(added), 3u);
  EXPECT_NE(control.FindCommand(3), control.GetCommandAt(control.GetCommandCount() - 1)) << "the first keeps id 3";
}

TEST(ScriptCommandControl, RefusesFilesThatAreNotCompiledScripts) {
  const auto good = advscript::WriteScript({Rec(1, 0, 2), Rec(2, 3, 0)});
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  std::vector<Case> cases;
  auto badMagic = good;
  badMagic[3] = 'X';
  cases.push_back({"another magic", badMagic});
  auto noZero = good;
  noZero[18] = '!';
  cases.push_back({"a magic without its zero byte", noZero});
  cases.push_back({"only the header", std::vector<uint8_t>(good.begin(), good.begin() + 20)});
  for (size_t cut : {size_t{24}, size_t{300}, good.size() - 1})
    cases.push_back({"cut short", std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(cut))});
  for (uint32_t huge : {3u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
    auto bytes = good;
    adventuretest::PutU32(bytes, 19, huge);
    cases.push_back({"a count beyond the records", bytes});
  }
  auto longString = good;
  adventuretest::PutU32(longString, 23 + 212, 0xFFFFFFFFu);
  cases.push_back({"a text longer than the file", longString});
  for (const Case& c : cases) {
    CScriptCommandControl control(nullptr);
    EXPECT_FALSE(control.LoadFromMemory("x", c.bytes.data(), c.bytes.size())) << c.what;
    EXPECT_EQ(control.GetCommandCount(), 0) << c.what;
    EXPECT_EQ(control.GetScriptName(), "") << c.what;
  }
  CScriptCommandControl control(nullptr);
  EXPECT_FALSE(control.Load("scr\\no such script.txt"));

  // A text stored with length 0 (never written by the compiler) reads as empty; the records after it
  // stay in step.
  auto zeroLength = advscript::WriteScript({Rec(1, 0, 2), Rec(2, 3, 0)});
  const size_t textAt = 23 + 212;
  zeroLength.erase(zeroLength.begin() + textAt, zeroLength.begin() + textAt + 5);
  zeroLength.insert(zeroLength.begin() + textAt, {0, 0, 0, 0});
  ASSERT_TRUE(control.LoadFromMemory("x", zeroLength.data(), zeroLength.size()));
  EXPECT_EQ(control.GetCommandAt(1)->m_Code, 3);

  // No records: nothing to run.
  const auto empty = advscript::WriteScript({});
  ASSERT_TRUE(control.LoadFromMemory("x", empty.data(), empty.size()));
  EXPECT_TRUE(control.IsEnd());
  int id = -1;
  EXPECT_FALSE(control.Execute(id));
}

TEST(ScriptCommandControl, RunsByTheStatusProtocol) {
  ScriptedFactory factory;
  factory.statusOfCode = {{10, 1}, {11, 2}, {12, 0}, {13, 4}, {14, 7}};
  CScriptCommandControl control(&factory);
  enginetest::LogCapture log;
  // 1 (entry) -> 2 (status 2) -> 3 (status 1) -> 4 (no object) -> 5 (status 0)
  ASSERT_TRUE(LoadRecords(control, {Rec(1, 10, 2), Rec(2, 11, 3), Rec(3, 10, 4), Rec(4, 25, 5), Rec(5, 12, 6),
                                    Rec(6, 11, 0)}));
  int id = 0;
  EXPECT_TRUE(control.Execute(id));
  EXPECT_EQ(factory.runs, (std::vector<uint32_t>{2, 3})) << "the entry is passed over, status 1 stops";
  EXPECT_EQ(id, 3);
  EXPECT_EQ(control.GetCurrentId(), 4u);
  EXPECT_TRUE(control.Execute(id));
  EXPECT_EQ(factory.runs, (std::vector<uint32_t>{2, 3, 5})) << "code 25 has no object and counts as done";
  EXPECT_EQ(log.Count("CScriptCommandControl::Execute() IScriptTranslatorFactory::Create()に失敗"), 1u);
  EXPECT_TRUE(control.Execute(id));
  EXPECT_EQ(factory.runs, (std::vector<uint32_t>{2, 3, 5, 5})) << "status 0 stays and runs again";
  EXPECT_EQ(factory.released, 4);

  // A command that moves the position: status 4 runs the new position at once.
  factory.runs.clear();
  factory.onRun = [&](const SCRIPT_COMMAND& c) {
    if (c.m_Code == 13) control.SetPosition(c.m_Arg[0]);
  };
  Record jump = Rec(2, 13, 3);
  jump.args[0] = 4;
  ASSERT_TRUE(LoadRecords(control, {Rec(1, 0, 2), jump, Rec(3, 10, 0), Rec(4, 11, 0)}));
  EXPECT_TRUE(control.Execute(id));
  EXPECT_EQ(factory.runs, (std::vector<uint32_t>{2, 4}));
  EXPECT_TRUE(control.IsEnd()) << "4 has no next command";
  EXPECT_FALSE(control.Execute(id)) << "the script is over";

  // Status 4 after a jump to an id that does not exist: the end.
  jump.args[0] = 77;
  ASSERT_TRUE(LoadRecords(control, {Rec(1, 0, 2), jump, Rec(3, 10, 0)}));
  EXPECT_TRUE(control.Execute(id));
  EXPECT_TRUE(control.IsEnd());
  EXPECT_EQ(id, 0);
}

TEST(ScriptCommandControl, ALoopOfImmediateCommandsRunsOneBoundedStepAFrame) {
  ScriptedFactory factory;
  factory.statusOfCode = {{11, 2}};
  CScriptCommandControl control(&factory);
  ASSERT_TRUE(LoadRecords(control, {Rec(1, 0, 10), Rec(10, 11, 11), Rec(11, 11, 10)}));
  int id = 0;
  EXPECT_TRUE(control.Execute(id));
  EXPECT_EQ(factory.runs.size(), static_cast<size_t>(CScriptCommandControl::kMaxCommandsPerExecute) - 1);
  EXPECT_TRUE(control.Execute(id)) << "the next frame goes on where it stopped";
  EXPECT_FALSE(control.IsEnd());
}

}  // namespace
