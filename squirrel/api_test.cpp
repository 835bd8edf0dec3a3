// The embedding calls exactly as the scene-script host drives them: functors bound through a native
// closure with one user-pointer free variable, arguments read by position with exact types, results of
// every kind pushed back, and a script that suspends from helper functions once per frame.
#include <gtest/gtest.h>

#include <cstdarg>
#include <climits>
#include <cstdio>
#include <string>
#include <vector>

#include "squirrel/sqstdaux.h"
#include "squirrel/squirrel.h"

namespace {

std::string g_out;

void Print(HSQUIRRELVM, const SQChar* fmt, ...) {
  char buf[2048];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  g_out += buf;
}

class Host;
using Member = SQInteger (Host::*)(HSQUIRRELVM);

struct Functor {
  Member fn;
  Host* host;
};

// The trampoline behind every bound name: the functor is the closure's only free variable, on top.
SQInteger Trampoline(HSQUIRRELVM v) {
  if (sq_gettype(v, -1) != OT_USERPOINTER) return sq_throwerror(v, "invalid this pointer");
  SQUserPointer p = nullptr;
  if (SQ_FAILED(sq_getuserpointer(v, -1, &p))) return sq_throwerror(v, "invalid get this pointer");
  auto* f = static_cast<Functor*>(p);
  return (f->host->*(f->fn))(v);
}

class Host {
 public:
  HSQUIRRELVM v = nullptr;
  std::vector<std::string> log;
  std::vector<Functor*> functors;

  Host() {
    v = sq_open(1024);
    sqstd_seterrorhandlers(v);
    sq_setprintfunc(v, Print);
    Bind("Suspend", &Host::Suspend);
    Bind("Args", &Host::Args);
    Bind("GetB", &Host::GetB);
    Bind("GetI", &Host::GetI);
    Bind("GetF", &Host::GetF);
    Bind("GetS", &Host::GetS);
    Bind("Nothing", &Host::Nothing);
  }
  ~Host() {
    sq_close(v);
    for (Functor* f : functors) delete f;
  }

  void Bind(const char* name, Member m) {
    auto* f = new Functor{m, this};
    functors.push_back(f);
    sq_pushroottable(v);
    sq_pushstring(v, name, -1);
    sq_pushuserpointer(v, f);
    sq_newclosure(v, Trampoline, 1);
    sq_newslot(v, -3, SQFalse);
    sq_pop(v, 1);
  }

  // Typed reads by argument position, no conversion; anything else reads as the type's zero.
  bool Has(SQInteger n, SQObjectType t) { return n + 2 < sq_gettop(v) && sq_gettype(v, n + 2) == t; }
  bool ReadBool(SQInteger n) {
    SQBool b = SQFalse;
    return Has(n, OT_BOOL) && SQ_SUCCEEDED(sq_getbool(v, n + 2, &b)) && b;
  }
  SQInteger ReadInt(SQInteger n) {
    SQInteger i = 0;
    if (Has(n, OT_INTEGER)) sq_getinteger(v, n + 2, &i);
    return i;
  }
  SQFloat ReadFloat(SQInteger n) {
    SQFloat f = 0.0f;
    if (Has(n, OT_FLOAT)) sq_getfloat(v, n + 2, &f);
    return f;
  }
  std::string ReadString(SQInteger n) {
    const SQChar* s = nullptr;
    if (Has(n, OT_STRING) && SQ_SUCCEEDED(sq_getstring(v, n + 2, &s))) return s;
    return std::string();
  }

  SQInteger Suspend(HSQUIRRELVM vm) {
    if (sq_getvmstate(vm) == SQ_VMSTATE_SUSPENDED) return 0;
    return sq_suspendvm(vm);
  }
  SQInteger Args(HSQUIRRELVM) {
    char line[160];
    std::snprintf(line, sizeof line, "%d %d %g [%s] %d %g", ReadBool(0) ? 1 : 0, static_cast<int>(ReadInt(1)),
                  static_cast<double>(ReadFloat(2)), ReadString(3).c_str(), static_cast<int>(ReadInt(4)),
                  static_cast<double>(ReadFloat(5)));
    log.push_back(line);
    return 0;
  }
  SQInteger GetB(HSQUIRRELVM vm) {
    sq_pushbool(vm, SQTrue);
    return 1;
  }
  SQInteger GetI(HSQUIRRELVM vm) {
    sq_pushinteger(vm, -7);
    return 1;
  }
  SQInteger GetF(HSQUIRRELVM vm) {
    sq_pushfloat(vm, 0.5f);
    return 1;
  }
  SQInteger GetS(HSQUIRRELVM vm) {
    sq_pushstring(vm, "\x82\xa0text", -1);
    return 1;
  }
  SQInteger Nothing(HSQUIRRELVM) { return 0; }

  bool Run(const std::string& src) {
    if (SQ_FAILED(sq_compilebuffer(v, src.data(), static_cast<SQInteger>(src.size()), "scene.nut", SQTrue)))
      return false;
    sq_pushroottable(v);
    sq_call(v, 1, SQFalse, SQTrue);
    sq_pop(v, 1);
    return true;
  }
  void CallFunction(const char* name) {
    sq_pushroottable(v);
    sq_pushstring(v, name, -1);
    if (SQ_SUCCEEDED(sq_get(v, -2))) {
      sq_pushroottable(v);
      sq_call(v, 1, SQFalse, SQTrue);
      sq_pop(v, 1);
    }
    sq_pop(v, 1);
  }
  SQRESULT WakeUp() { return sq_wakeupvm(v, SQTrue, SQTrue, SQTrue); }
};

TEST(ScriptHostApi, TypedArgumentsAndResultsOfEveryKind) {
  Host h;
  g_out.clear();
  ASSERT_TRUE(h.Run(R"(
    Args(true, 3, 1.5, "abc", 2.0, 4);
    Args(1, 3.0, 1, 7);
    Args();
    print(GetB() + " " + GetI() + " " + GetF() + " " + GetS().len() + " " + Nothing() + "\n");
    print(typeof GetB() + typeof GetI() + typeof GetF() + typeof GetS() + "\n");
  )"));
  // A float where an integer is read gives 0 and an integer where a float is read gives 0.0; missing
  // arguments and the free variable above them are never taken for arguments.
  EXPECT_EQ((std::vector<std::string>{"1 3 1.5 [abc] 0 0", "0 0 0 [] 0 0", "0 0 0 [] 0 0"}), h.log);
  EXPECT_EQ("true -7 0.5 6 null\nboolintegerfloatstring\n", g_out);
}

TEST(ScriptHostApi, EntryFunctionSuspendsFromHelpersOncePerFrame) {
  Host h;
  ASSERT_TRUE(h.Run(R"(
    ::frames <- [];
    function Wait(n) { for (local i = 0; i < n; i++) Suspend(); }
    function Step(tag) { ::frames.append(tag); Wait(2); }
    function Main() {
      Step("a");
      Step("b");
      ::frames.append("end");
    }
  )"));
  SQInteger top = sq_gettop(h.v);
  h.CallFunction("Main");
  ASSERT_EQ(SQ_VMSTATE_SUSPENDED, sq_getvmstate(h.v));
  int frames = 0;
  while (sq_getvmstate(h.v) == SQ_VMSTATE_SUSPENDED && frames < 100) {
    ASSERT_EQ(SQ_OK, h.WakeUp());
    ++frames;
  }
  EXPECT_EQ(4, frames);
  EXPECT_EQ(SQ_VMSTATE_IDLE, sq_getvmstate(h.v));
  // The stack does not grow with the frames: what remains is the root table and closure the host pushed
  // for the call (its pops while the vm was suspended cannot reach below the suspended frames) and the
  // entry function's result from the last wake-up.
  EXPECT_EQ(top + 3, sq_gettop(h.v));
  g_out.clear();
  ASSERT_TRUE(h.Run("print(::frames.len() + \" \" + ::frames[2]);"));
  EXPECT_EQ("3 end", g_out);
  // Calling a name the script does not define does nothing.
  h.CallFunction("NoSuchFunction");
  EXPECT_EQ(SQ_VMSTATE_IDLE, sq_getvmstate(h.v));
}

TEST(ScriptHostApi, SuspendInTopLevelCodeAndErrorsAfterWakeUp) {
  Host h;
  g_out.clear();
  // Top-level code may suspend as well; the error after the wake-up is reported and leaves the vm idle.
  ASSERT_TRUE(h.Run("Suspend();\nlocal t = {};\nt.missing.call();\n"));
  EXPECT_EQ(SQ_VMSTATE_SUSPENDED, sq_getvmstate(h.v));
  EXPECT_EQ(SQ_ERROR, h.WakeUp());
  EXPECT_EQ(SQ_VMSTATE_IDLE, sq_getvmstate(h.v));
  EXPECT_NE(std::string::npos, g_out.find("the index 'missing' does not exist")) << g_out;
  EXPECT_NE(std::string::npos, g_out.find("scene.nut line 3")) << g_out;
}

// A native that names slots far outside its frame: every such call is refused or clamped, and the script
// that called it carries on with its own values intact.
SQInteger HostileIndexes(HSQUIRRELVM v) {
  SQInteger top = sq_gettop(v);
  sq_settop(v, INT32_MAX);
  sq_settop(v, 100000000);
  if (sq_gettop(v) != top) return sq_throwerror(v, "settop moved the stack");
  SQInteger n = 0;
  if (sq_gettype(v, INT32_MAX) != OT_NULL || sq_gettype(v, INT32_MIN) != OT_NULL ||
      SQ_SUCCEEDED(sq_getinteger(v, INT32_MAX, &n)))
    return sq_throwerror(v, "an index outside the frame named a slot");
  if (SQ_SUCCEEDED(sq_call(v, INT32_MIN, SQFalse, SQFalse)) || SQ_SUCCEEDED(sq_call(v, INT32_MAX, SQFalse, SQFalse)))
    return sq_throwerror(v, "a call with an impossible parameter count ran");
  sq_pop(v, INT32_MAX);
  sq_pushinteger(v, 42);
  return 1;
}

TEST(ScriptHostApi, IndexesOutsideTheFrameAreRefused) {
  HSQUIRRELVM v = sq_open(1024);
  sq_setprintfunc(v, Print);
  sqstd_seterrorhandlers(v);
  sq_pushroottable(v);
  sq_pushstring(v, "Hostile", -1);
  sq_newclosure(v, HostileIndexes, 0);
  sq_newslot(v, -3, SQFalse);
  sq_pop(v, 1);
  g_out.clear();
  const std::string src = "local a = \"kept\"; local r = Hostile(1, 2); print(a + \" \" + r);";
  ASSERT_EQ(SQ_OK, sq_compilebuffer(v, src.data(), static_cast<SQInteger>(src.size()), "t", SQTrue));
  sq_pushroottable(v);
  EXPECT_EQ(SQ_OK, sq_call(v, 1, SQFalse, SQTrue));
  EXPECT_EQ("kept 42", g_out);
  sq_close(v);
}

}  // namespace
