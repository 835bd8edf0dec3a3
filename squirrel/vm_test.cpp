#include "squirrel/vm.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>
#ifdef __GLIBC__
#include <unistd.h>
#endif

#include "squirrel/sqstdaux.h"
#include "squirrel/squirrel.h"
#include "squirrel/testing/process_memory.h"

namespace {

std::string g_printed;
std::vector<int> g_log;

void CapturePrint(HSQUIRRELVM, const SQChar* fmt, ...) {
  char buf[4096];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  g_printed += buf;
}

SQInteger NativeSuspend(HSQUIRRELVM v) { return sq_suspendvm(v); }

SQInteger NativeLog(HSQUIRRELVM v) {
  SQInteger n = 0;
  if (SQ_SUCCEEDED(sq_getinteger(v, 2, &n))) g_log.push_back(n);
  return 0;
}

class ScriptVm : public ::testing::Test {
 protected:
  void SetUp() override {
    g_printed.clear();
    g_log.clear();
    v = sq_open(1024);
    sq_setprintfunc(v, CapturePrint);
    sqstd_seterrorhandlers(v);
    Bind("Suspend", NativeSuspend);
    Bind("log", NativeLog);
  }
  void TearDown() override { sq_close(v); }

  void Bind(const char* name, SQFUNCTION fn, void* freeVar = nullptr) {
    sq_pushroottable(v);
    sq_pushstring(v, name, -1);
    if (freeVar) sq_pushuserpointer(v, freeVar);
    sq_newclosure(v, fn, freeVar ? 1 : 0);
    ASSERT_TRUE(SQ_SUCCEEDED(sq_newslot(v, -3, SQFalse)));
    sq_pop(v, 1);
  }

  // Compiles and runs the top level the way the engine does (closure left on the stack, as the host does).
  bool Run(const std::string& src, const char* name = "test.nut") {
    if (SQ_FAILED(sq_compilebuffer(v, src.data(), static_cast<SQInteger>(src.size()), name, SQTrue))) return false;
    sq_pushroottable(v);
    bool ok = SQ_SUCCEEDED(sq_call(v, 1, SQFalse, SQTrue));
    sq_pop(v, 1);
    return ok;
  }

  // Looks a root function up by name and calls it with the root table as `this`.
  SQRESULT CallGlobal(const char* name) {
    sq_pushroottable(v);
    sq_pushstring(v, name, -1);
    if (SQ_FAILED(sq_get(v, -2))) {
      sq_pop(v, 1);
      return SQ_ERROR;
    }
    sq_pushroottable(v);
    SQRESULT r = sq_call(v, 1, SQFalse, SQTrue);
    sq_pop(v, 2);
    return r;
  }

  HSQUIRRELVM v = nullptr;
};

TEST_F(ScriptVm, SuspendsFromThreeNestedCallsAndResumesOneFrameAtATime) {
  ASSERT_TRUE(Run(R"(
    function level3(n) { local before = n * 100; Suspend(); log(before + 1); return before + 1; }
    function level2(n) { local r = level3(n) + 10; Suspend(); log(r); return r; }
    function level1() {
      local total = 0;
      for (local i = 1; i <= 2; i++) { total += level2(i); log(total); }
      return total;
    }
  )"));
  ASSERT_EQ(SQ_OK, CallGlobal("level1"));
  EXPECT_EQ(SQ_VMSTATE_SUSPENDED, sq_getvmstate(v));
  EXPECT_TRUE(g_log.empty());

  // Each wake-up runs exactly to the next Suspend; locals of all three frames survive in between.
  std::vector<std::vector<int>> expected = {{101}, {101, 111, 111}, {101, 111, 111, 201},
                                            {101, 111, 111, 201, 211, 322}};
  for (size_t step = 0; step < expected.size(); ++step) {
    ASSERT_EQ(SQ_OK, sq_wakeupvm(v, SQTrue, SQTrue, SQTrue)) << step;
    EXPECT_EQ(expected[step], g_log) << step;
    bool last = step + 1 == expected.size();
    EXPECT_EQ(last ? SQ_VMSTATE_IDLE : SQ_VMSTATE_SUSPENDED, sq_getvmstate(v)) << step;
    if (!last) {
      // The host sees only the null that stands for the suspended call's result, never the frames.
      EXPECT_EQ(1, sq_gettop(v)) << "the stack must not grow per frame";
    }
  }
  // The finished run pushed the entry function's return value.
  SQInteger total = 0;
  ASSERT_EQ(SQ_OK, sq_getinteger(v, -1, &total));
  EXPECT_EQ(322, total);
  EXPECT_EQ(SQ_ERROR, sq_wakeupvm(v, SQTrue, SQTrue, SQTrue)) << "waking an idle vm";
}

TEST_F(ScriptVm, SuspendLoopRunsOneTurnPerWakeUp) {
  ASSERT_TRUE(Run("function main() { for (local i = 0; i < 100; i++) { log(i); suspend(); } }"));
  ASSERT_EQ(SQ_OK, CallGlobal("main"));
  EXPECT_EQ(std::vector<int>{0}, g_log);
  for (int i = 1; i < 100; ++i) ASSERT_EQ(SQ_OK, sq_wakeupvm(v, SQTrue, SQTrue, SQTrue));
  EXPECT_EQ(100u, g_log.size());
  EXPECT_EQ(SQ_VMSTATE_SUSPENDED, sq_getvmstate(v));
  ASSERT_EQ(SQ_OK, sq_wakeupvm(v, SQTrue, SQTrue, SQTrue));
  EXPECT_EQ(SQ_VMSTATE_IDLE, sq_getvmstate(v));
}

TEST_F(ScriptVm, RuntimeErrorAfterWakeUpLeavesVmIdleAndPrintsCallStack) {
  ASSERT_TRUE(Run("function inner(x) {\n  Suspend();\n  return x.missing;\n}\nfunction outer() {\n  local a = 5;\n"
                  "  local r = inner({}); return r;\n}\n",  // not a tail call: outer stays on the stack
                  "scene.nut"));
  ASSERT_EQ(SQ_OK, CallGlobal("outer"));
  ASSERT_EQ(SQ_VMSTATE_SUSPENDED, sq_getvmstate(v));
  g_printed.clear();
  EXPECT_EQ(SQ_ERROR, sq_wakeupvm(v, SQTrue, SQTrue, SQTrue));
  EXPECT_EQ(SQ_VMSTATE_IDLE, sq_getvmstate(v));
  EXPECT_NE(std::string::npos, g_printed.find("the index 'missing' does not exist")) << g_printed;
  EXPECT_NE(std::string::npos, g_printed.find("inner() scene.nut line 3")) << g_printed;
  EXPECT_NE(std::string::npos, g_printed.find("outer() scene.nut line 7")) << g_printed;
  EXPECT_NE(std::string::npos, g_printed.find("[outer] a = 5")) << g_printed;
  // The vm is usable again.
  EXPECT_TRUE(Run("log(7);"));
  EXPECT_EQ(std::vector<int>{7}, g_log);
}

TEST_F(ScriptVm, CompileErrorReportsSourceAndLine) {
  EXPECT_FALSE(Run("local a = 1;\nlocal b = ;\n", "broken.nut"));
  EXPECT_NE(std::string::npos, g_printed.find("broken.nut:2:")) << g_printed;
  EXPECT_EQ(SQ_VMSTATE_IDLE, sq_getvmstate(v));
}

SQInteger ReadArgs(HSQUIRRELVM v) {
  // Arguments start at index 2 (index 1 is `this`); each read accepts exactly its own type.
  SQBool b = SQFalse;
  SQInteger i = -1;
  SQFloat f = -1.0f;
  const SQChar* s = nullptr;
  char line[256];
  std::snprintf(line, sizeof line, "types %x %x %x %x past=%x|", sq_gettype(v, 2), sq_gettype(v, 3),
                sq_gettype(v, 4), sq_gettype(v, 5), sq_gettype(v, 9));
  g_printed += line;
  g_printed += SQ_SUCCEEDED(sq_getbool(v, 2, &b)) && b ? "bool " : "nobool ";
  g_printed += SQ_FAILED(sq_getbool(v, 3, &b)) ? "int-not-bool " : "int-as-bool ";
  g_printed += SQ_SUCCEEDED(sq_getinteger(v, 3, &i)) && i == 7 ? "int " : "noint ";
  g_printed += SQ_SUCCEEDED(sq_getfloat(v, 4, &f)) && f == 1.5f ? "float " : "nofloat ";
  g_printed += SQ_SUCCEEDED(sq_getstring(v, 5, &s)) ? std::string("str:") + s + " " : "nostr ";
  g_printed += SQ_FAILED(sq_getstring(v, 3, &s)) ? "int-not-string " : "int-as-string ";
  g_printed += SQ_FAILED(sq_getinteger(v, 9, &i)) ? "past-fails" : "past-reads";
  sq_pushinteger(v, 99);
  return 1;
}

TEST_F(ScriptVm, NativeArgumentsAreTyped) {
  Bind("readargs", ReadArgs);
  ASSERT_TRUE(Run("log(readargs(true, 7, 1.5, \"text\"));"));
  char expected[128];
  std::snprintf(expected, sizeof expected, "types %x %x %x %x past=%x|", OT_BOOL, OT_INTEGER, OT_FLOAT, OT_STRING,
                OT_NULL);
  EXPECT_EQ(std::string(expected) + "bool int-not-bool int float str:text int-not-string past-fails", g_printed);
  EXPECT_EQ(std::vector<int>{99}, g_log);
}

struct Functor {
  int calls = 0;
};

SQInteger ThisPointer(HSQUIRRELVM v) {
  // The closure's one free variable sits at the top of the stack.
  SQUserPointer p = nullptr;
  if (sq_gettype(v, sq_gettop(v)) != OT_USERPOINTER) return sq_throwerror(v, "invalid this pointer");
  if (SQ_FAILED(sq_getuserpointer(v, sq_gettop(v), &p))) return sq_throwerror(v, "invalid get this pointer");
  static_cast<Functor*>(p)->calls++;
  sq_pushinteger(v, sq_gettop(v));
  return 1;
}

TEST_F(ScriptVm, NativeFreeVariableAndThrownErrors) {
  Functor fn;
  Bind("bound", ThisPointer, &fn);
  Bind("unbound", ThisPointer);
  ASSERT_TRUE(Run("log(bound(1, 2));\ntry { unbound(); } catch (e) { log(e == \"invalid this pointer\" ? 1 : 0); }"));
  EXPECT_EQ(1, fn.calls);
  // this + two arguments + the free variable.
  EXPECT_EQ((std::vector<int>{4, 1}), g_log);
  g_printed.clear();
  EXPECT_FALSE(Run("unbound();", "err.nut"));
  EXPECT_NE(std::string::npos, g_printed.find("invalid this pointer")) << g_printed;
  EXPECT_NE(std::string::npos, g_printed.find("err.nut line 1")) << g_printed;
}

TEST_F(ScriptVm, SuspendingInsideNestedNativeCallIsRefused) {
  ASSERT_TRUE(Run(R"(
    function main() {
      try { [2, 1].sort(function(a, b) { Suspend(); return a <=> b; }); }
      catch (e) { log(e == "cannot suspend through a native call" ? 1 : 0); }
      log(2);
    }
  )"));
  ASSERT_EQ(SQ_OK, CallGlobal("main"));
  EXPECT_EQ(SQ_VMSTATE_IDLE, sq_getvmstate(v));
  EXPECT_EQ((std::vector<int>{1, 2}), g_log);
}

TEST_F(ScriptVm, GetOfMissingSlotFailsAndCallWhileSuspendedIsRefused) {
  int top = sq_gettop(v);
  EXPECT_EQ(SQ_ERROR, CallGlobal("NoSuchFunction"));
  EXPECT_EQ(top, sq_gettop(v));
  ASSERT_TRUE(Run("function waits() { Suspend(); log(1); }"));
  ASSERT_EQ(SQ_OK, CallGlobal("waits"));
  EXPECT_EQ(SQ_ERROR, CallGlobal("waits"));
  EXPECT_EQ(SQ_VMSTATE_SUSPENDED, sq_getvmstate(v));
  ASSERT_EQ(SQ_OK, sq_wakeupvm(v, SQTrue, SQTrue, SQTrue));
  EXPECT_EQ(std::vector<int>{1}, g_log);
}

TEST_F(ScriptVm, CloseFreesSuspendedStateAndCycles) {
  // Leak checking in the sanitizer build verifies that nothing survives sq_close.
  ASSERT_TRUE(Run(R"(
    ::keep <- [];
    function hold() {
      local a = {}, b = {};
      a.b <- b; b.a <- a;
      ::keep.append(a);
      local c = class { me = null };
      local i = c(); i.me = i;
      Suspend();
    }
  )"));
  ASSERT_EQ(SQ_OK, CallGlobal("hold"));
  EXPECT_EQ(SQ_VMSTATE_SUSPENDED, sq_getvmstate(v));
}

TEST(ScriptVmLifetime, IndependentVmsShareNothing) {
  HSQUIRRELVM a = sq_open(64), b = sq_open(64);
  const char* src = "::x <- 1;";
  ASSERT_EQ(SQ_OK, sq_compilebuffer(a, src, 9, "a", SQTrue));
  sq_pushroottable(a);
  ASSERT_EQ(SQ_OK, sq_call(a, 1, SQFalse, SQTrue));
  sq_pushroottable(b);
  sq_pushstring(b, "x", -1);
  EXPECT_EQ(SQ_ERROR, sq_get(b, -2));
  sq_close(a);
  sq_close(b);
}

TEST(ScriptVmLifetime, CollectorBoundsCyclicGarbage) {
  HSQUIRRELVM v = sq_open(64);
  int64_t baseline = v->heap.containers;  // the base library's tables and functions
  const char* src = "for (local i = 0; i < 100000; i++) { local t = {}; t.me <- t; }";
  ASSERT_EQ(SQ_OK, sq_compilebuffer(v, src, static_cast<SQInteger>(std::strlen(src)), "loop", SQTrue));
  sq_pushroottable(v);
  ASSERT_EQ(SQ_OK, sq_call(v, 1, SQFalse, SQTrue));
  // Automatic collections keep the live container count near the collector's threshold, not at 100000.
  EXPECT_LT(v->heap.containers, 40000);
  sq_collectgarbage(v);
  EXPECT_LT(v->heap.containers, baseline + 10);
  sq_close(v);
}

}  // namespace

namespace {

TEST(ScriptVmApi, BadIndexesAndEmptyStacksFailCleanly) {
  HSQUIRRELVM v = sq_open(16);
  SQInteger i = 0;
  const SQChar* s = nullptr;
  EXPECT_EQ(OT_NULL, sq_gettype(v, 1));
  EXPECT_EQ(OT_NULL, sq_gettype(v, -1));
  EXPECT_EQ(SQ_ERROR, sq_getinteger(v, 5, &i));
  EXPECT_EQ(SQ_ERROR, sq_getstring(v, -3, &s));
  EXPECT_EQ(SQ_ERROR, sq_get(v, -1));
  EXPECT_EQ(SQ_ERROR, sq_newslot(v, -3, SQFalse));
  EXPECT_EQ(SQ_ERROR, sq_call(v, 1, SQFalse, SQFalse));
  sq_pop(v, 10);
  EXPECT_EQ(0, sq_gettop(v));
  // Calling a value that is not a function reports an error and keeps the stack shape.
  sq_pushinteger(v, 3);
  sq_pushroottable(v);
  EXPECT_EQ(SQ_ERROR, sq_call(v, 1, SQTrue, SQFalse));
  EXPECT_EQ(1, sq_gettop(v));
  // Slots are created only in tables; a string key on an integer fails.
  sq_pushstring(v, "k", -1);
  sq_pushinteger(v, 1);
  EXPECT_EQ(SQ_ERROR, sq_newslot(v, 1, SQFalse));
  EXPECT_EQ(1, sq_gettop(v));
  EXPECT_EQ(SQ_ERROR, sq_wakeupvm(v, SQTrue, SQTrue, SQTrue));
  sq_close(v);
}

}  // namespace

namespace {

// The step budget (the fuzzer's guard against runaway scripts) must end every kind of endless script in the
// plain interpreter loop too, where it is counted only at backward jumps and calls.
TEST_F(ScriptVm, StepBudgetEndsRunawayScriptsWithoutADebugHook) {
  const char* runaways[] = {
      "while (true) {}",
      "for (local i = 0; i < 10; i--) {}",
      "for (;;) {}",
      "do {} while (1);",
      "local i = 0; while (i >= 0) i = 0;",
      "function f() { return f(); } f();",
      "function g(n) { return 1 + g(n); } g(0);",
      "foreach (x in [1]) while (x) {}",
  };
  for (const char* src : runaways) {
    v->heap.stepBudget = 100000;
    EXPECT_FALSE(Run(src)) << src;
    EXPECT_NE(std::string::npos, g_printed.find("step budget exhausted")) << src << "\n" << g_printed;
    g_printed.clear();
  }
  v->heap.stepBudget = -1;
}

// A script's strings, arrays and tables are bounded like its running time: whichever way it grows them, it is
// stopped with "out of memory" near the bound, and what it held is released.
TEST_F(ScriptVm, ScriptDataIsBoundedAndAScriptPastTheBoundIsStopped) {
  const int64_t before = sq::ScriptBytes();
  const int64_t limit = int64_t{4} << 20;
  v->heap.memoryLimit = before + limit;
  // As the game runs scripts: under a runaway guard, here one that stops a run only after 50M steps, should
  // the bound not hold.
  static int refills = 0;
  sq_setrunawayguard(v, 1000, [](HSQUIRRELVM, SQUserPointer) -> SQBool { return ++refills < 50000; }, nullptr);
  const char* growers[] = {
      "local s = \"x\"; while (true) s = s + s;",                // a new string of twice the size each time
      "local s = \"\"; while (true) s += \"abcdefgh\";",          // one string grown where it is
      "local s = \"ab\"; while (true) s = s + \"c\" + s;",          // concatenation with a constant between
      "local a = []; while (true) a.append(a.len());",        // an array through a library call
      "local t = {}; local i = 0; while (true) t[i++] <- i;",  // a table through plain assignments
      "local a = array(4000000);",                             // one allocation past the bound
      "local a = []; a.resize(4000000, 1);",
      // copies of a string under the bound, made by a library call, never looping back
      "local s = \"x\"; for (local i = 0; i < 20; ++i) s += s; local a = [s.toupper(), s.toupper(), s.toupper(),"
      " s.toupper(), s.toupper()];",
      "function f(s) { return f(s + s); } f(\"xy\");",           // growth through calls
  };
  for (const char* src : growers) {
    g_printed.clear();
    refills = 0;
    EXPECT_FALSE(Run(src)) << src;
    EXPECT_NE(std::string::npos, g_printed.find("out of memory")) << src << "\n" << g_printed;
    EXPECT_LT(sq::ScriptBytes(), before + (int64_t{1} << 20)) << src;  // released once the run is over
  }
  // Data under the bound is not touched.
  g_printed.clear();
  EXPECT_TRUE(Run("local s = \"x\"; for (local i = 0; i < 20; ++i) s += s; log(s.len()); local a = array(100000);"
                  " log(a.len());"))
      << g_printed;
  EXPECT_EQ((std::vector<int>{1 << 20, 100000}), g_log);
  sq_setrunawayguard(v, 0, nullptr, nullptr);
}

using squirreltest::HeapInUse;
using squirreltest::ResidentBytes;

struct MemoryAtStop {
  int64_t inUse = -1;
  int64_t resident = -1;
  std::string error;
};
MemoryAtStop g_atStop;

// An error handler that notes the process's memory while the stopped run still holds what it made.
SQInteger NoteMemoryAtStop(HSQUIRRELVM v) {
  const SQChar* text = nullptr;
  if (sq_gettop(v) >= 2 && SQ_SUCCEEDED(sq_getstring(v, 2, &text)) && text != nullptr) g_atStop.error = text;
  g_atStop.inUse = HeapInUse();
  g_atStop.resident = ResidentBytes();
  return 0;
}

// Every kind of script object counts towards the bound, not only strings and the storage of arrays and tables:
// a script that makes closures, classes, instances, small tables, generators or threads without end is stopped
// with the process's memory near its bound, and what it made is given back once the run is over, cycles (a
// class and its methods) included.
TEST_F(ScriptVm, EveryKindOfObjectCountsTowardsTheBoundAndAStoppedRunGivesItBack) {
  const int64_t limit = int64_t{8} << 20;
  sq_newclosure(v, NoteMemoryAtStop, 0);
  sq_seterrorhandler(v);
  static int refills = 0;
  sq_setrunawayguard(v, 1 << 16, [](HSQUIRRELVM, SQUserPointer) -> SQBool { return ++refills < 20000; }, nullptr);
  const char* growers[] = {
      "local a = []; while (true) a.append(function() { return 1; });",
      "local t = {}; local i = 0; while (true) t[i++] <- function() : (i) { return i; };",  // no library call
      "local a = []; while (true) a.append(class { x = 1; function f() { return x; } });",
      "local a = []; while (true) { local t = {x = 1}; a.append(t); }",
      "local a = []; local i = 0; while (true) { a.resize(++i); a[i - 1] = {}; }",
      "class C { x = 1; y = 2; } local a = []; while (true) a.append(C());",
      "function g() { yield 1; } local a = []; while (true) a.append(g());",
      "local a = []; while (true) a.append(newthread(function() {}));",
      // a chain of cycles that only the collector can free
      "local last = null; while (true) { local t = {prev = last}; t.me <- t; last = t; }",
  };
  for (const char* src : growers) {
    SCOPED_TRACE(src);
    refills = 0;
    g_atStop = MemoryAtStop();
    const int64_t before = sq::ScriptBytes();
    const int64_t inUseBefore = HeapInUse();
    const int64_t residentBefore = ResidentBytes();
    v->heap.memoryLimit = before + limit;
    EXPECT_FALSE(Run(src));
    EXPECT_EQ("out of memory", g_atStop.error);
    EXPECT_LT(sq::ScriptBytes(), before + (int64_t{1} << 20));  // what the run made is gone
    if (inUseBefore < 0) continue;
    // What the process holds at the stop is the bound's worth, give or take the collector's lists and the
    // growth of the last container.
    EXPECT_GT(g_atStop.inUse - inUseBefore, limit / 2);
    EXPECT_LT(g_atStop.inUse - inUseBefore, limit + limit / 2);
    EXPECT_LT(g_atStop.resident - residentBefore, 2 * limit);
    // And it is given back: freed, and its pages returned to the system.
    EXPECT_LT(HeapInUse() - inUseBefore, int64_t{1} << 20);
    EXPECT_LT(ResidentBytes() - residentBefore, limit / 4);
  }
  // Unreachable cycles do not stop a script whose live data fits: they are collected before it is stopped.
  v->heap.memoryLimit = sq::ScriptBytes() + limit;
  g_log.clear();
  EXPECT_TRUE(Run("local keep = []; for (local i = 0; i < 20000; ++i) keep.append({a = i, b = i});\n"
                  "for (local i = 0; i < 200000; ++i) { local t = {n = i}; t.me <- t; }\nlog(keep.len());"));
  EXPECT_EQ(std::vector<int>{20000}, g_log);
  // A script that catches the error and tries again is refused at once each time: the collection that may
  // free room past the bound is not run again for every try.
  v->heap.memoryLimit = sq::ScriptBytes() + limit;
  g_log.clear();
  EXPECT_TRUE(Run("local a = []; local refused = 0;\n"
                  "while (refused < 5000) { try { a.append({}); } catch (e) { ++refused; } }\na = null; log(refused);"));
  EXPECT_EQ(std::vector<int>{5000}, g_log);
  sq_setrunawayguard(v, 0, nullptr, nullptr);
}

// The host can tell a run the memory bound stopped from one that failed otherwise, whatever the error reads:
// a script's own "out of memory" is its own error, and so is any failure after a `try` caught the bound's.
// The bound's error carried out of a thread's run, or out of a run woken up, stops the run that called it.
TEST_F(ScriptVm, TheHostIsToldWhetherTheMemoryBoundStoppedARun) {
  const std::string grow = "local s = \"x\"; while (true) s = s + s;";
  const struct {
    std::string src;
    bool byBound;
  } cases[] = {
      {grow, true},
      {"throw \"out of memory\";", false},
      {"local t = newthread(function() { " + grow + " }); t.call();", true},
      {"try { " + grow + " } catch (e) { log(1); }\nlocal x = {}; x.missing;", false},
      {"try { " + grow + " } catch (e) { log(1); }\n[].resize(-1);", false},
      {"function f() { " + grow + " } [1, 2].sort(function(a, b) { f(); return 0; });", true},
      {"Suspend(); " + grow, true},
      {"Suspend(); throw \"out of memory\";", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.src);
    v->heap.memoryLimit = sq::ScriptBytes() + (int64_t{4} << 20);
    ASSERT_TRUE(SQ_SUCCEEDED(sq_compilebuffer(v, c.src.data(), static_cast<SQInteger>(c.src.size()), "t.nut", SQTrue)));
    sq_pushroottable(v);
    SQRESULT result = sq_call(v, 1, SQFalse, SQTrue);
    if (SQ_SUCCEEDED(result) && sq_getvmstate(v) == SQ_VMSTATE_SUSPENDED) result = sq_wakeupvm(v, SQFalse, SQFalse, SQTrue);
    sq_settop(v, 0);
    EXPECT_TRUE(SQ_FAILED(result));
    sq_getlasterror(v);
    const SQChar* text = nullptr;
    sq_getstring(v, -1, &text);
    sq_pop(v, 1);
    EXPECT_EQ(c.byBound ? std::string("out of memory") : std::string(), c.byBound && text ? text : "");
    EXPECT_EQ(sq_islasterrormemorybound(v) != SQFalse, c.byBound);
  }
}

}  // namespace
