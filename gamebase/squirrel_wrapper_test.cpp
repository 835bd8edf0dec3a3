#include "gamebase/squirrel_wrapper.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "base/auxiliary/debug_print.h"
#include "base/testing/log_capture.h"
#include "base/testing/temp_folder.h"

namespace gamebasetest {
namespace {

using VuskGameSDK4th::GameBase::CallSqFuncObj;
using VuskGameSDK4th::GameBase::CSquirrel;
using VuskGameSDK4th::GameBase::ScriptFailure;
using VuskGameSDK4th::GameBase::ScriptPlace;

// The host side of a scene script: the functions a script calls, each writing what it saw into a log.
struct Host {
  explicit Host(CSquirrel* squirrel) : sq(squirrel) {
    sq->RegisterMemberFunction("Log", &Host::Log, this);
    sq->RegisterMemberFunction("Types", &Host::Types, this);
    sq->RegisterMemberFunction("Twice", &Host::Twice, this);
    sq->RegisterMemberFunction("Values", &Host::Values, this);
    sq->RegisterMemberFunction("Suspend", &Host::Suspend, this);
  }
  int Log(CSquirrel* s) {
    log.push_back(s->GetString(0));
    return 0;
  }
  int Types(CSquirrel* s) {
    log.push_back(std::to_string(s->GetBool(0)) + " " + std::to_string(s->GetInt(0)) + " " +
                  std::to_string(s->GetFloat(0)) + " [" + s->GetString(0) + "]");
    return 0;
  }
  int Twice(CSquirrel* s) {
    s->PushInt(s->GetInt(0) * 2);
    return 1;
  }
  // Values(k): a value of each pushed kind.
  int Values(CSquirrel* s) {
    switch (s->GetInt(0)) {
      case 0: s->PushBool(true); break;
      case 1: s->PushFloat(0.5f); break;
      default: s->PushString("text"); break;
    }
    return 1;
  }
  int Suspend(CSquirrel* s) { return s->Suspend(); }
  CSquirrel* sq;
  std::vector<std::string> log;
};

// A game folder of its own as the current directory, with the script files the test writes into it.
class SquirrelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_Saved = std::filesystem::current_path();
    std::filesystem::create_directories(dir.Path() / "game");
    std::filesystem::current_path(dir.Path() / "game");
    ASSERT_TRUE(sq.Open(1024));
    host = std::make_unique<Host>(&sq);
  }
  void TearDown() override {
    host.reset();
    sq.Close();
    std::filesystem::current_path(m_Saved);
  }
  void Write(const std::string& relative, const std::string& text) { dir.Write("game/" + relative, text); }
  /// Runs the text as a script file; the host's log.
  std::vector<std::string> Run(const std::string& text, bool expected = true) {
    Write("run.nut", text);
    EXPECT_EQ(sq.RunScript("run.nut"), expected) << text;
    return host->log;
  }

  enginetest::TempFolder dir;
  CSquirrel sq;
  std::unique_ptr<Host> host;

 private:
  std::filesystem::path m_Saved;
};

TEST_F(SquirrelTest, TypedArgumentsAcceptOnlyTheirOwnType) {
  const std::vector<std::string> log = Run(
      "Types(true); Types(7); Types(1.0); Types(\"abc\"); Types(null); Types(); Types([1]);\n"
      "Log(\"\" + Twice(21)); Log(typeof Values(0)); Log(\"\" + Values(1)); Log(Values(2));\n");
  EXPECT_EQ(log, (std::vector<std::string>{"1 0 0.000000 []", "0 7 0.000000 []", "0 0 1.000000 []",
                                           "0 0 0.000000 [abc]", "0 0 0.000000 []", "0 0 0.000000 []",
                                           "0 0 0.000000 []", "42", "bool", "0.5", "text"}));
  // Without a machine every access is a default and pushes do nothing.
  CSquirrel closed;
  EXPECT_EQ(closed.GetInt(0), 0);
  EXPECT_EQ(closed.GetString(0), "");
  closed.PushInt(1);
  EXPECT_FALSE(closed.RunScript("run.nut"));
  EXPECT_FALSE(closed.CallFunction("Main"));
  EXPECT_EQ(closed.Suspend(), -1);
  EXPECT_EQ(closed.WakeUp(), -1);
}

TEST_F(SquirrelTest, CallFunctionByName) {
  Run("function Main() { Log(\"main\"); }\n");
  EXPECT_TRUE(sq.CallFunction("Main"));
  EXPECT_TRUE(sq.CallFunction("Missing"));
  EXPECT_TRUE(sq.CallFunction("Main"));
  EXPECT_EQ(host->log, (std::vector<std::string>{"main", "main"}));
  // Nothing is left behind on the machine's stack, however often the host calls.
  const SQInteger top = sq_gettop(sq.GetVM());
  for (int i = 0; i < 50; ++i) {
    sq.CallFunction("Main");
    sq.CallFunction("Missing");
  }
  EXPECT_EQ(sq_gettop(sq.GetVM()), top);
}

TEST_F(SquirrelTest, ASuspendingScriptRunsOneTurnPerWakeUp) {
  const std::string script =
      "local name = Name();\n"
      "for (local i = 0; i < 3; i++) { Log(name + i); Suspend(); }\n"
      "Log(name + \" done\");\n";
  CSquirrel other;
  ASSERT_TRUE(other.Open(1024));
  Host otherHost(&other);
  struct Named {
    std::string name;
    int Get(CSquirrel* s) {
      s->PushString(name.c_str());
      return 1;
    }
  } a{"a"}, b{"b"};
  sq.RegisterMemberFunction("Name", &Named::Get, &a);
  other.RegisterMemberFunction("Name", &Named::Get, &b);
  Write("turns.nut", script);
  ASSERT_TRUE(sq.RunScript("turns.nut"));
  ASSERT_TRUE(other.RunScript("turns.nut"));
  EXPECT_TRUE(sq.IsSuspended());
  EXPECT_TRUE(other.IsSuspended());
  // Wake them in turn: each advances by exactly one turn of its own loop.
  EXPECT_TRUE(SQ_SUCCEEDED(sq.WakeUp()));
  EXPECT_EQ(host->log, (std::vector<std::string>{"a0", "a1"}));
  EXPECT_EQ(otherHost.log, (std::vector<std::string>{"b0"}));
  EXPECT_TRUE(SQ_SUCCEEDED(other.WakeUp()));
  EXPECT_TRUE(SQ_SUCCEEDED(other.WakeUp()));
  EXPECT_EQ(otherHost.log, (std::vector<std::string>{"b0", "b1", "b2"}));
  EXPECT_TRUE(SQ_SUCCEEDED(sq.WakeUp()));
  EXPECT_TRUE(SQ_SUCCEEDED(sq.WakeUp()));
  EXPECT_EQ(host->log, (std::vector<std::string>{"a0", "a1", "a2", "a done"}));
  EXPECT_FALSE(sq.IsSuspended());
  EXPECT_EQ(sq.WakeUp(), 0);  // not suspended
  EXPECT_TRUE(other.IsSuspended());

  // A second suspend before a wake-up gives 0.
  host->log.clear();
  Run("Suspend(); Log(\"after\");\n");
  EXPECT_TRUE(sq.IsSuspended());
  EXPECT_EQ(sq.Suspend(), 0);
  EXPECT_TRUE(SQ_SUCCEEDED(sq.WakeUp()));
  EXPECT_EQ(host->log, (std::vector<std::string>{"after"}));
}

TEST_F(SquirrelTest, PreprocessorText) {
  struct Case {
    std::string script;
    bool runs;
    std::vector<std::string> log;
  };
  const Case cases[] = {
      // The line comment takes its line feed: the two statements meet on one line.
      {"Log(\"a\") // note\nLog(\"b\")\n", false, {}},
      {"Log(\"a\"); // note\nLog(\"b\");\n", true, {"a", "b"}},
      {"Log(\"a\"); /* one\ntwo */ Log(\"b\");", true, {"a", "b"}},
      {"Log(\"a\"); /*/Log(\"b\");", true, {"a", "b"}},  // slash, star, slash is a whole comment
      {"Log(\"a\"); /* never closed\nLog(\"b\");", true, {"a"}},
      {"Log(\"a\"#);# Log(\"b\");", true, {"a", "b"}},  // stray '#' bytes are dropped
      {"Log(\"x\" + 4 / 2);", true, {"x2"}},
      {"Log(\"日本語\"); // 表示", true, {"日本語"}},  // double-byte text passes whole
      {"Log(\"a\"); // the end", true, {"a"}},
      {"", true, {}},
      // Text that ends inside a construct: nothing is read past the end.
      {"Log(\"a\");/*", true, {"a"}},
      {"Log(\"a\");//", true, {"a"}},
      {"Log(\"a\");/", false, {}},
      {"Log(\"a\");\x81", false, {}},
      {"Log(\"a\");#include \"x", false, {}},
      {"Log(\"a\");#include <", false, {}},
      {"Log(\"a\");#include ", false, {}},
      {"Log(\"a\");#", true, {"a"}},
  };
  for (const Case& c : cases) {
    host->log.clear();
    EXPECT_EQ(Run(c.script, c.runs), c.log) << c.script;
  }
}

TEST_F(SquirrelTest, IncludesAreInsertedOncePerRun) {
  // A scene script in a subfolder, an include in a folder below it with a double-byte name (its first
  // character's second byte is a backslash), and the same library reached through two spellings.
  const std::string deepName = "表示";  // Shift-JIS in the script text
  const std::string deepDisk = reinterpret_cast<const char*>(u8"表示");
  Write("scenes/lib.nut", "Log(\"lib\");\nfunction Lib() { return \"L\"; }\n");
  Write("scenes/sub/" + deepDisk + ".nut", "#include \"../lib.nut\"\nfunction Deep() { return \"D\"; }\n");
  Write("scenes/main.nut",
        "#include \"lib.nut\"\n#include \"sub\\" + deepName + ".nut\"\n#include <sub/../lib.nut>\n"
        "Log(Lib() + Deep());\n");
  Write("lib.nut", "Log(\"wrong folder\");\n");
  ASSERT_TRUE(sq.RunScript("scenes\\main.nut"));
  EXPECT_EQ(host->log, (std::vector<std::string>{"lib", "LD"}));
  host->log.clear();
  ASSERT_TRUE(sq.RunScript("scenes/main.nut"));  // a new run inserts everything again
  EXPECT_EQ(host->log, (std::vector<std::string>{"lib", "LD"}));
}

TEST_F(SquirrelTest, IncludesOutsideTheGameFolderAreRefused) {
  dir.Write("outside.nut", "Log(\"outside\");\n");
  struct Case {
    std::string include;
    std::string logged;
  };
  const Case cases[] = {
      {"../outside.nut", "ゲームフォルダの外"},
      {"sub/../../outside.nut", "ゲームフォルダの外"},
      {(dir.Path() / "outside.nut").string(), "絶対パス"},
      {"\\\\host\\share\\x.nut", "絶対パス"},
      {"C:\\x.nut", "絶対パス"},
      {"missing.nut", "ファイルが見つかりません"},
  };
  for (const Case& c : cases) {
    enginetest::LogCapture capture;
    host->log.clear();
    EXPECT_EQ(Run("#include \"" + c.include + "\"\nLog(\"ran\");\n", false), std::vector<std::string>{}) << c.include;
    bool found = false;
    for (const std::string& line : capture.Lines())
      found |= line.rfind("CSquirrel::_Preprocess() ", 0) == 0 && line.find(c.logged) != std::string::npos;
    EXPECT_TRUE(found) << c.include;
  }
  // A compile error fails the run too.
  EXPECT_EQ(Run("Log(\"a\" ;\n", false), std::vector<std::string>{});
  EXPECT_FALSE(sq.RunScript("no_such_script.nut"));
}

// Each failure that stops a run is told once and the same way: its line in the log, whole whatever its
// length, is the one the host keeps with the failure (GetLastFailure), whose kind, message and place are
// kept apart for whoever tells the player.
TEST_F(SquirrelTest, EachFailureIsLoggedWholeAndKeptAsDataForTheHost) {
  Write("lib.nut", "Log(\"lib\");\n");
  struct Limit {
    ~Limit() { CSquirrel::SetRunTimeLimit(5000); }
  } limit;
  using Kind = ScriptFailure::Kind;
  const std::string longName(3000, 'n'), longMessage(60000, 'm');
  const struct {
    const char* name;
    std::string script;
    bool runs;
    Kind kind;
    std::string message;  // the whole message, where the case knows it
    ScriptPlace place;    // where it happened, where the case knows it
    uint32_t runTimeLimitMs = 5000;
  } cases[] = {
      {"an absolute include", "#include \"/lib.nut\"\n", false, ScriptFailure::kLoad, "", {}},
      {"an include outside the folder", "#include \"../lib.nut\"\n", false, ScriptFailure::kLoad, "", {}},
      {"a missing include", "#include \"missing.nut\"\n", false, ScriptFailure::kLoad, "", {}},
      {"a missing include of a long name", "#include \"" + longName + ".nut\"\n", false, ScriptFailure::kLoad, "",
       {}},
      {"an include without a name", "#include \"\"\n", false, ScriptFailure::kLoad, "", {}},
      {"a compile error", "Log(1);\nLog(\"a\" ;\n", false, ScriptFailure::kCompile, "", {"run.nut", 2, 2, 9}},
      {"a runtime error", "Log(1);\n\nLog(null.x);\n", true, ScriptFailure::kRuntime, "", {"run.nut", 3, 3, 0}},
      {"a runtime error of a long message", "throw \"" + longMessage + "\";\n", true, ScriptFailure::kRuntime,
       longMessage, {"run.nut", 1, 1, 0}},
      {"a run that does not return", "function Spin() { while (true) {} }\nSpin();\n", true, ScriptFailure::kStopped,
       "", {}, 50},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CSquirrel::SetRunTimeLimit(c.runTimeLimitMs);
    enginetest::LogCapture capture;
    Run(c.script, c.runs);
    const ScriptFailure& failure = sq.GetLastFailure();
    ASSERT_FALSE(failure.empty());
    EXPECT_EQ(failure.kind, c.kind);
    EXPECT_FALSE(failure.message.empty());
    if (!c.message.empty()) {
      EXPECT_EQ(failure.message, c.message);
    }
    if (!c.place.file.empty()) {
      EXPECT_EQ(failure.place.file, c.place.file);
      EXPECT_EQ(failure.place.line, c.place.line);
      EXPECT_EQ(failure.place.lastLine, c.place.lastLine);
      EXPECT_EQ(failure.place.column, c.place.column);
    }
    std::string all;
    size_t holding = 0;
    for (const std::string& line : capture.Lines()) {
      holding += line == failure.logged && line.find(failure.message) != std::string::npos;
      all += line.substr(0, 300) + "\n";
    }
    EXPECT_EQ(holding, 1u) << "logged: " << failure.logged.substr(0, 300) << "\nlog:\n" << all;
  }
  // A run that goes through keeps no failure.
  Run("Log(1);\n");
  EXPECT_TRUE(sq.GetLastFailure().empty());
}

TEST_F(SquirrelTest, BoundFunctionErrors) {
  // A closure of the trampoline whose free variable is no user pointer.
  HSQUIRRELVM v = sq.GetVM();
  sq_pushroottable(v);
  sq_pushstring(v, "Broken", -1);
  sq_pushinteger(v, 5);
  sq_newclosure(v, CallSqFuncObj, 1);
  sq_newslot(v, -3, SQFalse);
  sq_pop(v, 1);
  EXPECT_EQ(Run("try { Broken(); } catch (e) { Log(e); }\n"), (std::vector<std::string>{"invalid this pointer"}));
  // An uncaught error ends the run; the run itself still counts as done.
  host->log.clear();
  EXPECT_EQ(Run("Broken(); Log(\"not reached\");\n"), std::vector<std::string>{});
  EXPECT_FALSE(sq.IsSuspended());
}

// Error reports reach the debug output with the debug window off, each naming the line of the file it
// comes from: comment lines (whose line feeds the preprocessor drops) and included files do not move it.
TEST_F(SquirrelTest, ErrorsAreReportedAtTheirLinesInTheFiles) {
  Write("lib.nut", "// a library\n/* of two\n   comment lines */\nfunction Fail() { return null.x; }\n");
  struct Case {
    std::string script;
    bool runs;
    std::vector<std::string> expected;  // parts of lines that must be in the log
  };
  const Case cases[] = {
      {"// one\n// two\n// three\nLog(\"a\");\nLog(null.x);\n", true,
       {"Script runtime error: ", "(run.nut line 5)", "Call stack:", "run.nut line 5"}},
      {"// one\n#include \"lib.nut\"\n// two\nfunction Go() {\n  Fail();\n}\nGo();\n", true,
       {"lib.nut line 4)", "  Fail() ", "  Go() run.nut line 5", "run.nut line 7"}},
      // Code on both sides of a line comment meets on one line of the compiled text: the failing statement's
      // line is named, before the comment or after it.
      {"local t = {}; // note\nLog(t.x);\n", true, {"(run.nut line 2)", "main() run.nut line 2"}},
      {"Log(\"a\");\nLog(null.x); // note\nLog(\"b\");\n", true, {"(run.nut line 2)", "main() run.nut line 2"}},
      {"function F() { return null.x; } // note\nF();\n", true, {"F() run.nut line 1", "main() run.nut line 2"}},
      {"// one\n// two\nLog(\"a\";\n", false, {"Script compile error: ", "(run.nut line 3 column "}},
      {"#include \"lib.nut\"\n// one\nfunction F() {\n  local = 1;\n}\n", false, {"(run.nut line 4 column "}},
  };
  for (const Case& c : cases) {
    enginetest::LogCapture log;
    Run(c.script, c.runs);
    for (const std::string& part : c.expected) {
      bool found = false;
      for (const std::string& line : log.Lines()) found |= line.find(part) != std::string::npos;
      EXPECT_TRUE(found) << c.script << "\nmissing: " << part << "\nlog:\n"
                         << [&] {
                              std::string all;
                              for (const std::string& line : log.Lines()) all += line + "\n";
                              return all;
                            }();
    }
  }
}

TEST(SquirrelPrint, WritesOnlyWhileTheDebugWindowIsOn) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // In a child: the process's debug window stays on for good once switched on.
  EXPECT_EXIT(
      {
        enginetest::LogCapture log;
        CSquirrel sq;
        sq.Open(256);
        enginetest::TempFolder dir;
        std::filesystem::current_path(dir.Path());
        dir.Write("p.nut", "print(\"quiet\"); ");
        sq.RunScript("p.nut");
        const bool quiet = log.Lines().empty();
        VuskGameSDK4th::Base::Auxiliary::EnableDebugWindow();
        dir.Write("p.nut", "print(\"100% loud\\n\"); ");
        sq.RunScript("p.nut");
        std::exit(quiet && log.Count("100% loud") == 1 ? 0 : 2);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace gamebasetest
