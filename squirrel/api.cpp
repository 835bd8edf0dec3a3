// The embedding API over the VM. No C++ exception leaves these functions: script errors become SQ_ERROR with
// the error kept as the VM's last error.
#include <cstring>

#include "squirrel/compiler.h"
#include "squirrel/squirrel.h"
#include "squirrel/vm.h"

using sq::T;
using sq::Value;
using sq::VM;

namespace {

// Translates an API index to a stack slot, with nullptr when AbsIndex finds none. The pointer aims
// into the VM's own stack, so use it before anything is pushed or popped.
Value* Slot(HSQUIRRELVM v, SQInteger idx) {
  int32_t a = v->AbsIndex(idx);
  return a < 0 ? nullptr : &v->stack[static_cast<size_t>(a)];
}

// Hands back a copy, so a caller can pop the stack and still hold the value. A bad index reads as
// null instead of failing.
Value Get(HSQUIRRELVM v, SQInteger idx) {
  Value* p = Slot(v, idx);
  return p ? *p : Value();
}

// Clears the memory-bound flag along with storing the message, so the flag cannot go on describing
// an earlier error.
SQRESULT Fail(HSQUIRRELVM v, const char* msg) {
  v->lastError = VM::Str(msg);
  v->lastErrorFromMemoryBound = false;
  return SQ_ERROR;
}

}  // namespace

// The caller owns the VM and must give it back through sq_close, which closes it before deleting
// it.
HSQUIRRELVM sq_open(SQInteger initialstacksize) { return new VM(initialstacksize); }

void sq_close(HSQUIRRELVM v) {
  if (!v) return;
  v->Close();
  delete v;
}

void sq_setprintfunc(HSQUIRRELVM v, SQPRINTFUNCTION printfunc) { v->printFunc = printfunc; }
SQPRINTFUNCTION sq_getprintfunc(HSQUIRRELVM v) { return v->printFunc; }
SQInteger sq_getvmstate(HSQUIRRELVM v) { return v->state; }
void sq_setforeignptr(HSQUIRRELVM v, SQUserPointer p) { v->foreignPtr = p; }
SQUserPointer sq_getforeignptr(HSQUIRRELVM v) { return v->foreignPtr; }

// Success leaves the new closure on the stack; failure pushes nothing. `raiseerror` only decides
// whether the compile error handler is called, since the last error is stored either way.
SQRESULT sq_compilebuffer(HSQUIRRELVM v, const SQChar* s, SQInteger size, const SQChar* sourcename,
                          SQBool raiseerror) {
  if (!s || size < 0) return Fail(v, "invalid buffer");
  Value proto;
  sq::CompileError err;
  std::string name = sourcename ? sourcename : "unnamedbuffer";
  if (!sq::CompileBuffer(&v->heap, s, static_cast<size_t>(size), name, proto, err, v->debugInfo, v->constTable.tab(), v->optimize)) {
    // The handler runs before lastError is replaced, so it has to take the message and position
    // from its arguments.
    if (raiseerror && v->compileErrorHandler)
      v->compileErrorHandler(v, err.message.c_str(), name.c_str(), err.line, err.column);
    v->lastError = VM::Str(err.message);
    v->lastErrorFromMemoryBound = false;
    return SQ_ERROR;
  }
  auto* c = new sq::Closure(&v->heap);
  Value cv(c);
  c->proto = proto;
  v->Push(cv);
  return SQ_OK;
}

void sq_setcompilererrorhandler(HSQUIRRELVM v, SQCOMPILERERROR f) { v->compileErrorHandler = f; }
// sq_compilebuffer hands this flag to the compiler, so set it before compiling the code it is
// meant for.
void sq_enabledebuginfo(HSQUIRRELVM v, SQBool enable) { v->debugInfo = enable != 0; }

// Pops the top value whatever its type. One that is neither callable nor null is dropped and the
// current hook stays.
void sq_setdebughook(HSQUIRRELVM v) {
  if (v->top - v->apiBase < 1) return;
  Value hook = v->stack[static_cast<size_t>(v->top - 1)];
  v->PopTo(v->top - 1);
  if (hook.type == T::Closure || hook.type == T::NativeClosure || hook.IsNull()) v->SetDebugHook(hook);
}

// A count of zero or less, or a missing hook, turns the guard off completely, so it is never left
// half configured. Otherwise the first budget and each refill value start out equal to `steps`.
void sq_setrunawayguard(HSQUIRRELVM v, SQInteger steps, SQRUNAWAYHOOK hook, SQUserPointer context) {
  sq::Heap& heap = v->heap;
  if (steps <= 0 || hook == nullptr) {
    heap.budgetSpent = nullptr;
    heap.budgetContext = nullptr;
    heap.budgetRefill = 0;
    heap.stepBudget = -1;
    return;
  }
  heap.budgetRefill = steps;
  heap.stepBudget = steps;
  heap.budgetContext = context;
  heap.budgetSpent = hook;
}

// Counts only the values of the current API frame: with apiBase 10 and top 13 the answer is 3.
SQInteger sq_gettop(HSQUIRRELVM v) { return v->top - v->apiBase; }

// Shrinks by popping or grows with nulls. With apiBase 10 and top 13, a newtop of 1 pops down to
// 11, and a newtop of 5 reserves two more slots and pushes two nulls.
void sq_settop(HSQUIRRELVM v, SQInteger newtop) {
  if (newtop < 0) return;
  // In 64 bits: a huge count must neither wrap below the frame nor grow the stack past its limit.
  int64_t target = static_cast<int64_t>(v->apiBase) + newtop;
  if (target < v->top) {
    v->PopTo(static_cast<int32_t>(target));
    return;
  }
  // Room for all the nulls is reserved before the first is pushed, so a refused growth leaves the
  // top where it was. The caller gets no error and has to check sq_gettop.
  try {
    v->Reserve(static_cast<int32_t>(target - v->top));
  } catch (sq::VMError&) {
    return;
  }
  while (v->top < target) sq_pushnull(v);
}

void sq_pop(HSQUIRRELVM v, SQInteger n) {
  int32_t target = v->top - n;
  if (n < 0) return;
  // Stops at the frame's base so that the values of whoever called into this frame survive:
  // popping 5 from a frame of 3 removes 3.
  if (target < v->apiBase) target = v->apiBase;
  v->PopTo(target);
}

void sq_poptop(HSQUIRRELVM v) { sq_pop(v, 1); }

// Moves each value above the slot down by one, then drops the vacated top. Positive indices above
// `idx` therefore shrink by one; removing the top itself moves nothing.
void sq_remove(HSQUIRRELVM v, SQInteger idx) {
  int32_t a = v->AbsIndex(idx);
  if (a < 0) return;
  for (int32_t i = a; i + 1 < v->top; ++i) v->stack[static_cast<size_t>(i)] = std::move(v->stack[static_cast<size_t>(i + 1)]);
  v->PopTo(v->top - 1);
}

void sq_push(HSQUIRRELVM v, SQInteger idx) { v->Push(Get(v, idx)); }

SQRESULT sq_reservestack(HSQUIRRELVM v, SQInteger nsize) {
  try {
    v->Reserve(nsize);
  } catch (sq::VMError&) {
    return SQ_ERROR;
  }
  return SQ_OK;
}

// Compares the value below the top with the top and leaves both on the stack. A comparison that
// throws also gives 0, so 0 alone does not prove equality.
SQInteger sq_cmp(HSQUIRRELVM v) {
  try {
    return v->Compare(Get(v, -2), Get(v, -1));
  } catch (sq::VMError&) {
    return 0;
  }
}

void sq_pushnull(HSQUIRRELVM v) { v->Push(Value()); }

// A negative `len` measures up to the first zero byte, so text containing zeros needs its length
// given. A null pointer pushes null, which keeps the stack one value higher in either case.
void sq_pushstring(HSQUIRRELVM v, const SQChar* s, SQInteger len) {
  if (!s) {
    sq_pushnull(v);
    return;
  }
  size_t n = len < 0 ? std::strlen(s) : static_cast<size_t>(len);
  v->Push(VM::Str(std::string_view(s, n)));
}

void sq_pushinteger(HSQUIRRELVM v, SQInteger n) { v->Push(Value::Int(n)); }
void sq_pushbool(HSQUIRRELVM v, SQBool b) { v->Push(Value::Bool(b != 0)); }
void sq_pushfloat(HSQUIRRELVM v, SQFloat f) { v->Push(Value::Flt(f)); }
void sq_pushuserpointer(HSQUIRRELVM v, SQUserPointer p) { v->Push(Value::Ptr(p)); }
void sq_pushroottable(HSQUIRRELVM v) { v->Push(v->root); }
void sq_pushregistrytable(HSQUIRRELVM v) { v->Push(v->registry); }
void sq_newtable(HSQUIRRELVM v) { v->Push(v->NewTable()); }

// The requested elements start as null; a size of zero or less gives an empty array.
void sq_newarray(HSQUIRRELVM v, SQInteger size) {
  Value a = v->NewArray();
  if (size > 0) a.arr()->items.resize(static_cast<size_t>(size));
  v->Push(a);
}

// Takes the top `nfreevars` values as the closure's outer values and puts the closure in their
// place. With a, b, c on the stack and a count of 2, the outers are b, c in that order and the
// stack ends as a, closure.
void sq_newclosure(HSQUIRRELVM v, SQFUNCTION func, SQUnsignedInteger nfreevars) {
  auto* nc = new sq::NativeClosure(&v->heap);
  Value cv(nc);
  nc->fn = func;
  nc->name = VM::Str("unknown");
  int32_t n = static_cast<int32_t>(nfreevars);
  // Limits the capture to this frame's own values.
  if (n > v->top - v->apiBase) n = v->top - v->apiBase;
  for (int32_t i = v->top - n; i < v->top; ++i) nc->outers.push_back(v->stack[static_cast<size_t>(i)]);
  v->PopTo(v->top - n);
  v->Push(cv);
}

SQRESULT sq_setnativeclosurename(HSQUIRRELVM v, SQInteger idx, const SQChar* name) {
  Value* p = Slot(v, idx);
  if (!p || p->type != T::NativeClosure) return Fail(v, "the object is not a nativeclosure");
  p->ncl()->name = VM::Str(name ? name : "unknown");
  return SQ_OK;
}

// A bad index gives OT_NULL, the same answer as a real null.
SQObjectType sq_gettype(HSQUIRRELVM v, SQInteger idx) {
  Value* p = Slot(v, idx);
  return p ? sq::ApiType(p->type) : OT_NULL;
}

// Accepts any number, converting a float to an integer. A null `i` makes it a pure type test, and
// on failure `*i` and the last error are left alone; the getters below follow the same pattern.
SQRESULT sq_getinteger(HSQUIRRELVM v, SQInteger idx, SQInteger* i) {
  Value* p = Slot(v, idx);
  if (!p || !p->IsNumber()) return SQ_ERROR;
  if (i) *i = p->ToInt();
  return SQ_OK;
}

SQRESULT sq_getfloat(HSQUIRRELVM v, SQInteger idx, SQFloat* f) {
  Value* p = Slot(v, idx);
  if (!p || !p->IsNumber()) return SQ_ERROR;
  if (f) *f = p->ToFloat();
  return SQ_OK;
}

// Accepts only a real bool; sq_tobool is the one that applies truthiness to any type.
SQRESULT sq_getbool(HSQUIRRELVM v, SQInteger idx, SQBool* b) {
  Value* p = Slot(v, idx);
  if (!p || p->type != T::Bool) return SQ_ERROR;
  if (b) *b = p->b ? SQTrue : SQFalse;
  return SQ_OK;
}

// The text is not copied: the pointer leads into the string object, so keep that string alive, for
// instance on the stack, while using it.
SQRESULT sq_getstring(HSQUIRRELVM v, SQInteger idx, const SQChar** c) {
  Value* p = Slot(v, idx);
  if (!p || p->type != T::String) return SQ_ERROR;
  if (c) *c = p->str()->data;
  return SQ_OK;
}

SQRESULT sq_getuserpointer(HSQUIRRELVM v, SQInteger idx, SQUserPointer* up) {
  Value* p = Slot(v, idx);
  if (!p || p->type != T::UserPointer) return SQ_ERROR;
  if (up) *up = p->p;
  return SQ_OK;
}

// Returns -1 both for a bad index and for types that have no size here, so an empty container's 0
// stays distinct.
SQInteger sq_getsize(HSQUIRRELVM v, SQInteger idx) {
  Value* p = Slot(v, idx);
  if (!p) return -1;
  switch (p->type) {
    case T::String: return static_cast<SQInteger>(p->str()->len);
    case T::Table: return static_cast<SQInteger>(p->tab()->Size());
    case T::Array: return static_cast<SQInteger>(p->arr()->items.size());
    default: return -1;
  }
}

void sq_tobool(HSQUIRRELVM v, SQInteger idx, SQBool* b) {
  Value* p = Slot(v, idx);
  if (b) *b = (p && p->Truthy()) ? SQTrue : SQFalse;
}

// Pushes exactly one value: if the conversion throws, the type's name takes the place of the text.
void sq_tostring(HSQUIRRELVM v, SQInteger idx) {
  Value o = Get(v, idx);
  try {
    v->Push(v->ToString(o));
  } catch (sq::VMError&) {
    v->Push(VM::Str(sq::TypeName(o.type)));
  }
}

// Expects the key below the value on top. Both are consumed even when the VM rejects the slot, but
// a frame with fewer than three values is left untouched.
SQRESULT sq_newslot(HSQUIRRELVM v, SQInteger idx, SQBool bstatic) {
  if (v->top - v->apiBase < 3) return Fail(v, "not enough parameters in the stack");
  // The object is read before the pop because a negative `idx` counts from the old top: -3 means
  // the object just under key and value.
  Value obj = Get(v, idx);
  Value key = v->stack[static_cast<size_t>(v->top - 2)];
  Value val = v->stack[static_cast<size_t>(v->top - 1)];
  v->PopTo(v->top - 2);
  try {
    v->NewSlot(obj, key, val, bstatic != 0);
  } catch (sq::VMError&) {
    return SQ_ERROR;
  }
  return SQ_OK;
}

// Replaces the key on top with the value found. A failed lookup still consumes the key and pushes
// nothing.
SQRESULT sq_get(HSQUIRRELVM v, SQInteger idx) {
  if (v->top - v->apiBase < 2) return Fail(v, "not enough parameters in the stack");
  Value obj = Get(v, idx);
  Value key = v->stack[static_cast<size_t>(v->top - 1)];
  v->PopTo(v->top - 1);
  Value out;
  try {
    if (!v->Get(obj, key, out, false)) return Fail(v, "the index doesn't exist");
  } catch (sq::VMError&) {
    return SQ_ERROR;
  }
  v->Push(out);
  return SQ_OK;
}

// A table is searched directly instead of through the VM's general lookup. Arrays still use that
// lookup, and types outside this chain count as not found.
SQRESULT sq_rawget(HSQUIRRELVM v, SQInteger idx) {
  if (v->top - v->apiBase < 2) return Fail(v, "not enough parameters in the stack");
  Value obj = Get(v, idx);
  Value key = v->stack[static_cast<size_t>(v->top - 1)];
  v->PopTo(v->top - 1);
  Value out;
  bool found = false;
  if (obj.type == T::Table) found = obj.tab()->Get(key, out);
  else if (obj.type == T::Array) found = v->Get(obj, key, out, false);
  else if (obj.type == T::Instance || obj.type == T::Class) found = v->RawGetDelegated(obj, key, out);
  if (!found) return Fail(v, "the index doesn't exist");
  v->Push(out);
  return SQ_OK;
}

SQRESULT sq_set(HSQUIRRELVM v, SQInteger idx) {
  if (v->top - v->apiBase < 3) return Fail(v, "not enough parameters in the stack");
  Value obj = Get(v, idx);
  Value key = v->stack[static_cast<size_t>(v->top - 2)];
  Value val = v->stack[static_cast<size_t>(v->top - 1)];
  v->PopTo(v->top - 2);
  try {
    v->Set(obj, key, val, false);
  } catch (sq::VMError&) {
    return SQ_ERROR;
  }
  return SQ_OK;
}

// Writes straight into a table; other types go through the VM's ordinary Set. The null check comes
// after the pop, so a refused key and its value are consumed too.
SQRESULT sq_rawset(HSQUIRRELVM v, SQInteger idx) {
  if (v->top - v->apiBase < 3) return Fail(v, "not enough parameters in the stack");
  Value obj = Get(v, idx);
  Value key = v->stack[static_cast<size_t>(v->top - 2)];
  Value val = v->stack[static_cast<size_t>(v->top - 1)];
  v->PopTo(v->top - 2);
  if (key.IsNull()) return Fail(v, "null cannot be used as index");
  if (obj.type == T::Table) {
    obj.tab()->Set(key, val);
    return SQ_OK;
  }
  try {
    v->Set(obj, key, val, false);
  } catch (sq::VMError&) {
    return SQ_ERROR;
  }
  return SQ_OK;
}

// The key is consumed in any case once the parameter count is accepted; the removed value takes
// its place only when `pushval` is set.
SQRESULT sq_deleteslot(HSQUIRRELVM v, SQInteger idx, SQBool pushval) {
  if (v->top - v->apiBase < 2) return Fail(v, "not enough parameters in the stack");
  Value obj = Get(v, idx);
  Value key = v->stack[static_cast<size_t>(v->top - 1)];
  v->PopTo(v->top - 1);
  try {
    Value old = v->Delete(obj, key);
    if (pushval) v->Push(old);
  } catch (sq::VMError&) {
    return SQ_ERROR;
  }
  return SQ_OK;
}

// The value is popped only on success; if the target is not an array, the stack stays as it was.
SQRESULT sq_arrayappend(HSQUIRRELVM v, SQInteger idx) {
  Value arr = Get(v, idx);
  if (arr.type != T::Array || v->top - v->apiBase < 1) return Fail(v, "the object is not an array");
  arr.arr()->items.push_back(v->stack[static_cast<size_t>(v->top - 1)]);
  v->PopTo(v->top - 1);
  return SQ_OK;
}

// Takes the delegate from the top of the stack, where null removes the present one. A refusal
// leaves it there.
SQRESULT sq_setdelegate(HSQUIRRELVM v, SQInteger idx) {
  Value obj = Get(v, idx);
  Value d = Get(v, -1);
  if (obj.type != T::Table || (d.type != T::Table && !d.IsNull())) return Fail(v, "invalid delegate");
  // Walks the whole delegate chain, not just its first link. If A already delegates to B, giving B
  // the delegate A goes from A to B, meets the target and is refused; accepting it would close a
  // loop with no end to follow.
  for (Value c = d; c.type == T::Table;) {
    if (c.o == obj.o) return Fail(v, "a table cannot delegate to itself");
    Value next = c.tab()->delegate;
    c = next;
  }
  obj.tab()->delegate = d;
  v->PopTo(v->top - 1);
  return SQ_OK;
}

SQRESULT sq_getdelegate(HSQUIRRELVM v, SQInteger idx) {
  Value obj = Get(v, idx);
  if (obj.type != T::Table) return Fail(v, "the object has no delegate");
  v->Push(obj.tab()->delegate);
  return SQ_OK;
}

// Expects the function below its `params` arguments, the first of which is `this`, hence the
// minimum of 1. With top 13 and params 2 the function sits at 10 and the arguments at 11 and 12.
SQRESULT sq_call(HSQUIRRELVM v, SQInteger params, SQBool retval, SQBool raiseerror) {
  if (params < 1 || params > v->top - v->apiBase - 1) return Fail(v, "not enough parameters in the stack");
  int32_t fnIdx = v->top - params - 1;
  if (v->state == SQ_VMSTATE_SUSPENDED && v->nativeDepth == 0) {
    // The suspended frames own the stack above; starting another run underneath them would tangle both.
    v->lastError = VM::Str("cannot call a function while the vm is suspended");
    v->lastErrorFromMemoryBound = false;
    if (raiseerror) v->CallErrorHandler(v->lastError);
    // Drops the arguments but keeps the function on the stack.
    v->PopTo(fnIdx + 1);
    return SQ_ERROR;
  }
  Value result;
  int32_t savedBase = v->apiBase;
  sq::Exec e = v->CallAt(fnIdx, params, result, raiseerror != 0);
  if (e == sq::Exec::Failed) return SQ_ERROR;
  // The frozen frames stay on the stack, so the host's frame is moved above them, to suspendTop.
  // The old base is kept in hostApiBase for sq_wakeupvm to restore.
  if (e == sq::Exec::Suspended) {
    v->hostApiBase = savedBase;
    v->apiBase = v->suspendTop;
  }
  // A suspended call has no result yet, so null stands in and the caller still finds one value. A
  // failed call has returned above without pushing any.
  if (retval) v->Push(e == sq::Exec::Done ? result : Value());
  return SQ_OK;
}

// Suspends nothing by itself: the native function has to return this result to the VM.
SQRESULT sq_suspendvm(HSQUIRRELVM v) {
  if (!v->CanSuspend()) return sq_throwerror(v, "cannot suspend through a native call");
  return SQ_SUSPEND_FLAG;
}

SQRESULT sq_wakeupvm(HSQUIRRELVM v, SQBool resumedret, SQBool retval, SQBool raiseerror) {
  if (v->state != SQ_VMSTATE_SUSPENDED || v->nativeDepth != 0) return Fail(v, "the vm is not suspended");
  Value resumed;
  // The resume value counts only if the host pushed something above suspendTop; otherwise the
  // script resumes with null.
  if (resumedret && v->top > v->suspendTop) {
    resumed = v->stack[static_cast<size_t>(v->top - 1)];
    v->PopTo(v->top - 1);
  }
  Value result;
  // Undoes the base shift made at suspension, so the result is pushed into the frame that made the
  // original call.
  v->apiBase = v->hostApiBase;
  sq::Exec e = v->Wakeup(resumed, result, raiseerror != 0);
  if (e == sq::Exec::Failed) return SQ_ERROR;
  // Suspended again: only apiBase moves, and hostApiBase still holds the original base for the
  // next wakeup.
  if (e == sq::Exec::Suspended) v->apiBase = v->suspendTop;
  if (retval) v->Push(e == sq::Exec::Done ? result : Value());
  return SQ_OK;
}

// Only records the error; a native function raises it by returning the SQ_ERROR given here.
SQRESULT sq_throwerror(HSQUIRRELVM v, const SQChar* err) {
  v->lastError = VM::Str(err ? err : "unknown error");
  v->lastErrorFromMemoryBound = false;
  return SQ_ERROR;
}

void sq_reseterror(HSQUIRRELVM v) {
  v->lastError.SetNull();
  v->lastErrorFromMemoryBound = false;
}
void sq_getlasterror(HSQUIRRELVM v) { v->Push(v->lastError); }
SQBool sq_islasterrormemorybound(HSQUIRRELVM v) { return v->lastErrorFromMemoryBound ? SQTrue : SQFalse; }

void sq_seterrorhandler(HSQUIRRELVM v) {
  if (v->top - v->apiBase < 1) return;
  v->errorHandler = v->stack[static_cast<size_t>(v->top - 1)];
  v->PopTo(v->top - 1);
}

// Level 0 is the innermost call: with three frames it reads frames[2]. The names are pointers into
// the function's own strings, not copies.
SQRESULT sq_stackinfos(HSQUIRRELVM v, SQInteger level, SQStackInfos* si) {
  int32_t n = static_cast<int32_t>(v->frames.size());
  if (level < 0 || level >= n || !si) return SQ_ERROR;
  sq::Frame& f = v->frames[static_cast<size_t>(n - 1 - level)];
  if (f.cl) {
    sq::FuncProto* p = f.cl->fp();
    si->funcname = p->name.type == T::String ? p->name.str()->data : "unknown";
    si->source = p->source.type == T::String ? p->source.str()->data : "unknown";
    // The instruction pointer is already one past the instruction being executed, hence the -1.
    si->line = p->LineAt(static_cast<int32_t>(f.ip - p->code.data()) - 1);
    si->column = p->ColumnAt(static_cast<int32_t>(f.ip - p->code.data()) - 1);
  } else {
    si->funcname = f.ncl && f.ncl->name.type == T::String ? f.ncl->name.str()->data : "unknown";
    si->source = "NATIVE";
    si->line = -1;
    si->column = 0;
  }
  return SQ_OK;
}

// Counts only the locals live at the current instruction. With ranges 0-20, 5-9 and 10-20 at pc
// 12, `nseq` 1 is the third local. The value is pushed only when a name is returned, so a caller
// can raise `nseq` until it gets nullptr.
const SQChar* sq_getlocal(HSQUIRRELVM v, SQUnsignedInteger level, SQUnsignedInteger nseq) {
  size_t n = v->frames.size();
  if (level >= n) return nullptr;
  sq::Frame& f = v->frames[n - 1 - level];
  if (!f.cl) return nullptr;
  sq::FuncProto* p = f.cl->fp();
  int32_t pc = static_cast<int32_t>(f.ip - p->code.data()) - 1;
  SQUnsignedInteger seen = 0;
  for (auto& l : p->locals) {
    // The end of a range is exclusive: at pc 9 a local with range 5-9 is already gone.
    if (l.startpc > pc || pc >= l.endpc) continue;
    if (seen++ != nseq) continue;
    size_t at = static_cast<size_t>(f.base + l.slot);
    v->Push(at < v->stack.size() ? v->stack[at] : Value());
    return l.name.str()->data;
  }
  return nullptr;
}

SQInteger sq_collectgarbage(HSQUIRRELVM v) { return v->Collect(); }
