// Compiles arbitrary bytes and runs whatever compiles, the way the game host does: a fresh VM, bound natives
// with a user-pointer free variable, wake-ups after each suspend, and finally sq_close on whatever state the
// script left (suspended runs, live generators and threads included). Nothing may crash, leak or hang.
//
// Runaway scripts are ended by a step budget, guarded as the game guards its scripts: the hooked interpreter
// loop counts steps at every instruction, the plain loop at backward jumps and calls, and every so many steps
// the guard looks at the budget left and at the processor time the input has taken. A step that builds a
// string copies all of it, so a loop of a few thousand turns can copy gigabytes within any step count: the
// game stops such a script by its clock, and here it ends after a second. Inputs of even length run under a
// no-op native debug hook (every run, nested ones and threads too, then stays in the hooked loop), odd ones
// without, so that both loops and their different instruction paths are exercised. `setdebughook` is taken
// out of the root table so that a script cannot change which loop it runs in.
#include <time.h>

#include <cstddef>
#include <cstdint>

#include "squirrel/sqstdaux.h"
#include "squirrel/squirrel.h"
#include "squirrel/vm.h"

namespace {

// Instructions in the hooked loop; backward jumps and calls in the plain one, where a turn of a loop is one
// step however many instructions it runs (a tenth as many keeps scripts that grow strings or arrays every turn
// within the same memory).
constexpr int64_t kStepBudget = 200000;
constexpr int64_t kPlainStepBudget = 20000;
constexpr int kMaxWakeups = 4;
// How often the guard looks (a step budget is a whole number of these), and the processor time an input may take.
constexpr int64_t kStepsBetweenChecks = 100;
constexpr int64_t kInputNanoseconds = 1'000'000'000;

int64_t ThreadNanoseconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec;
}

struct Guard {
  int64_t stepsLeft = 0;  // after the steps the VM holds now
  int64_t deadline = 0;   // on the thread's processor clock
};

SQBool GoOn(HSQUIRRELVM, SQUserPointer p) {
  auto* guard = static_cast<Guard*>(p);
  if (guard->stepsLeft <= 0 || ThreadNanoseconds() > guard->deadline) return SQFalse;
  guard->stepsLeft -= kStepsBetweenChecks;
  return SQTrue;
}

void Quiet(HSQUIRRELVM, const SQChar*, ...) {}

SQInteger NoHook(HSQUIRRELVM) { return 0; }

struct Host {
  int calls = 0;
};

// A host-bound function: reads its free variable and arguments by position, pushes a result back and, when
// asked to, suspends the VM as the per-frame wait functions do.
SQInteger Bound(HSQUIRRELVM v) {
  SQUserPointer p = nullptr;
  if (SQ_FAILED(sq_getuserpointer(v, -1, &p))) return sq_throwerror(v, "invalid this pointer");
  auto* host = static_cast<Host*>(p);
  ++host->calls;
  SQInteger top = sq_gettop(v);
  SQInteger n = 0;
  if (top >= 3 && SQ_SUCCEEDED(sq_getinteger(v, 2, &n)) && n == 7 && sq_getvmstate(v) == SQ_VMSTATE_RUNNING) {
    return sq_suspendvm(v);
  }
  // A function argument is called back at once: a host call re-entering the VM in the middle of an
  // instruction of the script that called it.
  SQObjectType t = top >= 3 ? sq_gettype(v, 2) : OT_NULL;
  if (t == OT_CLOSURE || t == OT_NATIVECLOSURE || t == OT_CLASS || t == OT_TABLE || t == OT_INSTANCE) {
    sq_push(v, 2);
    sq_pushroottable(v);
    if (SQ_FAILED(sq_call(v, 1, SQTrue, SQFalse))) return SQ_ERROR;
    return 1;
  }
  const SQChar* s = nullptr;
  if (top >= 3 && SQ_SUCCEEDED(sq_getstring(v, 2, &s))) {
    sq_pushstring(v, s, -1);
    return 1;
  }
  sq_pushinteger(v, top);
  return 1;
}

void Bind(HSQUIRRELVM v, const char* name, Host* host) {
  sq_pushroottable(v);
  sq_pushstring(v, name, -1);
  sq_pushuserpointer(v, host);
  sq_newclosure(v, Bound, 1);
  sq_newslot(v, -3, SQFalse);
  sq_pop(v, 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Host host;
  HSQUIRRELVM v = sq_open(1024);
  sq_setprintfunc(v, Quiet);
  sqstd_seterrorhandlers(v);
  Bind(v, "Host", &host);
  sq_pushroottable(v);
  sq_pushstring(v, "setdebughook", -1);
  sq_deleteslot(v, -2, SQFalse);
  sq_pop(v, 1);
  bool hooked = (size & 1) == 0;
  if (hooked) {
    sq_newclosure(v, NoHook, 0);
    sq_setdebughook(v);
  }
  Guard guard;
  guard.stepsLeft = (hooked ? kStepBudget : kPlainStepBudget) - kStepsBetweenChecks;
  guard.deadline = ThreadNanoseconds() + kInputNanoseconds;
  sq_setrunawayguard(v, kStepsBetweenChecks, GoOn, &guard);
  v->heap.memoryLimit = sq::ScriptBytes() + (int64_t{64} << 20);  // the game's bound is larger

  if (SQ_SUCCEEDED(sq_compilebuffer(v, reinterpret_cast<const SQChar*>(data), static_cast<SQInteger>(size),
                                    "fuzz", SQFalse))) {
    sq_pushroottable(v);
    sq_call(v, 1, SQTrue, SQTrue);
    for (int i = 0; i < kMaxWakeups && sq_getvmstate(v) == SQ_VMSTATE_SUSPENDED; ++i) {
      sq_pushinteger(v, i);
      sq_wakeupvm(v, SQTrue, SQTrue, SQTrue);
    }
    sq_collectgarbage(v);
  }
  sq_close(v);
  return 0;
}
