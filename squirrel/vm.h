// The virtual machine: one value stack shared by the host API and every call, and a frame list that script
// calls push and pop without recursing on the C++ stack. That is what lets a native function suspend the whole
// VM at any depth of script calls: the frames simply stay where they are until the host wakes the VM.
#ifndef SQUIRREL_VM_H
#define SQUIRREL_VM_H

#include <memory>
#include <string>
#include <vector>

#include "squirrel/object.h"
#include "squirrel/opcodes.h"
#include "squirrel/squirrel.h"

namespace sq {

// Thrown inside the VM for a script error; the error value is VM::lastError.
struct VMError {};

struct Frame {
  Closure* cl = nullptr;        // script frame; its closure is kept alive by the slot below `base`
  NativeClosure* ncl = nullptr;  // native frame
  const Instr* ip = nullptr;
  int32_t base = 0;             // absolute index of slot 0 (`this`)
  uint8_t flags = 0;
  Value gen;                    // the generator this frame runs, if any
  int32_t hookLine = -1;        // last line reported to the debug hook; -1 before the call event
  enum : uint8_t { Boundary = 1, Ctor = 2, GeneratorFrame = 4 };
};

struct Trap {
  int32_t frame;
  int32_t sp;  // absolute stack height to restore
  const Instr* handler;
};

// Rehook is internal to the interpreter loop: a debug hook was installed and the loop restarts in its
// hooked form.
enum class Exec { Done, Suspended, Failed, Rehook };

class VM {
 public:
  explicit VM(int32_t stacksize);
  // A thread of `parent`: its own stack and frames, the parent's heap, root table and handlers.
  VM(VM* parent, int32_t stacksize);
  ~VM();
  VM(const VM&) = delete;
  VM& operator=(const VM&) = delete;
  // A VM counts into ScriptBytes as the objects do: a script can make threads, each a VM, without end.
  // Never inlined, as the objects' (see Object).
  [[gnu::noinline]] static void* operator new(size_t n);
  [[gnu::noinline]] static void operator delete(void* p, size_t n);

  std::unique_ptr<Heap> ownHeap;  // null for a thread
  Heap& heap;
  bool isThread = false;
  Value suspendValue;  // what suspend() hands to the caller of a thread's call or wakeup
  Values stack;
  int32_t top = 0;
  int32_t apiBase = 0;
  CountedVector<Frame> frames;
  CountedVector<Trap> traps;
  Value root;
  Value registry;
  Value errorHandler;
  Value debugHook;
  bool debugInfo = false;
  // Scripts compiled by this VM get the fused and specialised instructions (false: the plain translation,
  // which the optimised code is checked against).
  bool optimize = true;
  bool inDebugHook = false;
  Value lastError;
  // Whether lastError is the one the memory bound raised: a value a script throws is never taken for it,
  // whatever it reads.
  bool lastErrorFromMemoryBound = false;
  SQPRINTFUNCTION printFunc = nullptr;
  SQCOMPILERERROR compileErrorHandler = nullptr;
  void* foreignPtr = nullptr;
  int32_t state = SQ_VMSTATE_IDLE;
  int32_t execDepth = 0;
  int32_t nativeDepth = 0;
  int32_t noSuspend = 0;  // > 0 while C++ code runs a nested call: suspending there is refused
  bool inErrorHandler = false;
  bool closing = false;
  Value reportedError;  // the error the handler last reported, so that it is reported once

  // Where a suspended run stopped: the slot that receives the resumed value, the stack height, and the frame
  // that ends the run.
  int32_t suspendSlot = 0;
  int32_t suspendTop = 0;
  int32_t suspendBoundary = 0;
  // While suspended the host's stack view starts above the suspended frames, so that its pushes and pops
  // cannot touch them; this is the view it had before the call.
  int32_t hostApiBase = 0;

  Value constTable;  // constants and enums, seen by every compilation
  Value tableDelegate, arrayDelegate, stringDelegate, numberDelegate, closureDelegate, generatorDelegate,
      classDelegate, instanceDelegate, weakrefDelegate, threadDelegate;
  Value s_constructor, s_get, s_set, s_tostring, s_add, s_sub, s_mul, s_div, s_modulo, s_unm, s_cmp, s_call,
      s_typeof, s_cloned, s_newslot, s_delslot, s_nexti, s_inherited, s_newmember;

  // ---- Stack helpers (absolute indexes)
  void Reserve(int32_t extra);
  void Push(const Value& v) {
    Reserve(1);
    stack[static_cast<size_t>(top++)] = v;
  }
  void PopTo(int32_t newTop) {
    while (top > newTop) stack[static_cast<size_t>(--top)].SetNull();
  }
  // API index -> absolute index, or -1 when it names no slot.
  int32_t AbsIndex(int32_t idx) const;

  // ---- Errors
  [[noreturn]] void Raise(const char* fmt, ...);
  // Raises "out of memory" when `more` further bytes of script data would take ScriptBytes past the heap's
  // bound (0: when it is past already). The error handler runs free of it, so that it can report the error.
  void CheckMemory(int64_t more) {
    if (ScriptBytes() + more > heap.memoryLimit && !inErrorHandler) [[unlikely]] RaiseOutOfMemory();
  }
  // Raises "out of memory" and marks the run as stopped for it (see `outOfMemory`).
  [[noreturn]] void RaiseOutOfMemory();
  // Set when a run is stopped by the memory bound: once the outermost run is over, what it left unreachable
  // (cycles among its objects) is freed at once rather than when the next collection comes due, which in a
  // scene that ran for the last time never comes, and the freed pages go back to the system.
  bool outOfMemory = false;
  void ReleaseAfterOutOfMemory();
  // `fromMemoryBound`: the value is the bound's error carried on (from a thread's run).
  [[noreturn]] void RaiseValue(const Value& v, bool fromMemoryBound = false);
  // The step budget ran out: whether the host's runaway guard lets the run go on (the budget is then refilled).
  bool BudgetSpent();

  // A weak reference stored in a table, an array or an instance reads as its object, or null once it is gone.
  static void DerefWeak(Value& v) {
    if (v.type == T::WeakRef) v = v.weak()->Get();
  }

  // ---- Object protocol (throw VMError on failure)
  bool Get(const Value& obj, const Value& key, Value& out, bool rootFallback);
  void Set(const Value& obj, const Value& key, const Value& val, bool rootFallback);
  void NewSlot(const Value& obj, const Value& key, const Value& val, bool isStatic);
  Value Delete(const Value& obj, const Value& key);
  bool RawGetDelegated(const Value& obj, const Value& key, Value& out);
  Value DefaultDelegate(const Value& obj);
  bool GetMeta(const Value& obj, const Value& name, Value& fn);
  Value ToString(const Value& v);
  std::string ToStdString(const Value& v) {
    Value s = ToString(v);
    return std::string(s.str()->view());
  }
  Value TypeOf(const Value& v);
  Value Arith(uint8_t op, const Value& a, const Value& b);
  // obj[key] op= val: the target is read now, after `val` was computed; returns the stored result.
  Value ArithField(const Value& obj, const Value& key, const Value& val, uint8_t op, bool rootFallback);
  int32_t Compare(const Value& a, const Value& b);  // <0, 0, >0; throws when not comparable
  bool Equal(const Value& a, const Value& b);
  Value Clone(const Value& v);
  Value NewInstance(const Value& cls);
  bool InstanceOf(const Value& obj, const Value& cls);
  bool Contains(const Value& obj, const Value& key);

  // ---- Calls
  // Calls fn with args (args[0] is `this`) from C++: a nested run. Throws VMError when the call fails.
  // An error leaving a script function run this way goes to the error handler at once, while the function's
  // frames still exist, unless `raiseerror` is false (pcall) or a `try` of a script further out is open
  // (that one catches it: only an error nobody catches is reported).
  Value CallValue(const Value& fn, const Value* args, int32_t nargs, bool raiseerror = true);
  // The API's call: the function is at absolute index fnIdx with nargs values above it.
  Exec CallAt(int32_t fnIdx, int32_t nargs, Value& result, bool raiseerror);
  Exec Wakeup(Value resumed, Value& result, bool raiseerror);
  Value Resume(const Value& genValue);
  bool CanSuspend() const {
    return execDepth == 1 && nativeDepth == 1 && noSuspend == 0 && state == SQ_VMSTATE_RUNNING;
  }
  void CallErrorHandler(const Value& err);
  // Reports one event of a script function to the debug hook.
  void CallDebugHook(int event, FuncProto* p, int32_t line);
  // Installs (or with null removes) the debug hook; the frames already running report no call event.
  void SetDebugHook(const Value& hook) {
    debugHook = hook;
    for (auto& fr : frames)
      if (fr.hookLine < 0) fr.hookLine = 0;
  }
  int32_t Collect() { return heap.Collect(); }

  // ---- Strings
  static Value Str(std::string_view s) { return Value(new String(s.data(), s.size())); }
  Value NewTable() { return Value(new Table(&heap)); }
  Value NewArray() { return Value(new Array(&heap)); }
  Value NewNative(SQFUNCTION fn, const char* name, int32_t nparamscheck = 0);

  void Close();

 private:
  Exec Execute(int32_t boundary, Value& result, bool raiseerror);
  // Hands `err` to the innermost open `try` of the run that `boundary` ends: drops the frames and stack above
  // it and points its frame at the handler with the error pushed. False when no `try` of that run is open.
  bool Catch(int32_t boundary, const Value& err);
  // The loop comes in two forms so that the unhooked one, which every script normally runs in, pays nothing
  // for the debug hook.
  template <bool kHooked>
  Exec Run(int32_t boundary, Value& result);
  // Sets up a script frame for the closure at fnIdx with nargs values above it; returns false for a
  // generator function (the generator object is then already in the result slot).
  bool EnterClosure(Closure* cl, int32_t fnIdx, int32_t nargs, uint8_t flags);
  // Calls the native at fnIdx; true when it asked to suspend.
  bool CallNative(NativeClosure* nc, int32_t fnIdx, int32_t nargs);
  // Runs the call of any callable at fnIdx from C++ (nested), result left at fnIdx, top = fnIdx + 1.
  void CallNested(int32_t fnIdx, int32_t nargs, bool raiseerror = true);

  // ---- Pieces of the interpreter loop. Those that may run script code or change the frames work on the
  // stack height and instruction pointer the loop stored before calling them (`top`, the last frame's ip).
  // Calls the non-closure at fnIdx (a native, a class to construct, anything with _call); true when a native
  // asked to suspend, which the loop then does.
  bool CallOther(int32_t fnIdx, int32_t nargs);
  // Where a suspended run stopped, for the wakeup.
  void NoteSuspension(int32_t fnIdx, int32_t boundary);
  // Replaces the running frame by a call of the closure below the top nargs values, when that call cannot
  // fail on entry; false (nothing changed) when it must be an ordinary call.
  bool TailCall(int32_t nargs);
  // Reports the running frame's return to the debug hook.
  void ReportReturn();
  // Pops the running frame with its return value `ret`; true when the frame ended the run (ret is then
  // the run's result), else ret is in the caller's result slot.
  bool LeaveFrame(Value& ret);
  // A method call's lookup done without calling anything: a table's own slot, or a class member of an
  // instance that no field of the same name hides.
  static bool FindMethod(const Value& obj, const Value& key, Value& fn);
  // The class statement: pops the attributes (flags & 2) and the base class (flags & 1), pushes the class.
  void MakeClass(uint8_t flags);
  // One step of a foreach over the four slots from `slots` (container, position, key, value).
  enum class ForeachStep : uint8_t { Next, Done, Call };
  // Steps over a container or a string without calling anything; Call when the object's own _nexti (then in
  // `nexti`) or a generator must be called, which ForeachCall does for the slots at `slot` of the frame.
  ForeachStep ForeachNext(Value* slots, Value& nexti);
  ForeachStep ForeachCall(int32_t slot, const Value& nexti);
  // The for-loop's step and test on a local that is not an integer: local `slot` steps up (down when
  // flags & 0x80) and is compared (flags & 0x7F) with limit.
  bool ForLoopStep(int32_t slot, uint8_t flags, int32_t limit);
  // Before a new object is made: collects cycles when due, and stops a script whose data is past its bound
  // (with what cycles held freed first).
  void MaybeCollect() {
    if (heap.allocatedSinceGc > heap.threshold) heap.Collect();
    if (ScriptBytes() > heap.memoryLimit && !inErrorHandler) [[unlikely]] CollectOrStop();
  }
  void CollectOrStop();
};

std::string Format(const char* fmt, ...);

}  // namespace sq

#endif  // SQUIRREL_VM_H
