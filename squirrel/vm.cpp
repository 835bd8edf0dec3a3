/*
 * Executes compiled script functions on one growable value stack and implements the lookup,
 * assignment, arithmetic, comparison and iteration rules their instructions rely on. A call puts
 * the callee in slot fnIdx and its arguments from fnIdx + 1: EnterClosure gives a script function
 * a Frame for Run to interpret, CallNative calls a host function directly, and the result ends up
 * in fnIdx. Execute wraps Run and turns a thrown VMError into a jump to an open trap or, after
 * unwinding, a failed result. Metamethods re-enter through CallValue and may resize the stack, so
 * code here keeps indices or fetches its pointers again after such a call. Child VMs share the
 * parent's heap, while generators keep their slice of the stack between Resume and the yield
 * instruction.
 */
#include "squirrel/vm.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <utility>

namespace sq {

namespace {

// Bounds that turn runaway recursion into a script error instead of exhausting memory.
constexpr size_t kMaxFrames = 200000;
// Counted in value slots, not bytes: Reserve compares it with a stack height.
constexpr size_t kMaxStack = 8 * 1024 * 1024;
// Nested runs consume C++ stack, which plain script-to-script calls do not, so they get a far
// lower bound than frames.
constexpr int32_t kMaxNestedRuns = 200;
// The error handler must still run when the limits above are what failed.
constexpr size_t kHandlerHeadroom = 4096;

// Supplies the operator text for the error that ends Arith; an opcode outside the arithmetic and
// bitwise group gives "?".
const char* ArithName(uint8_t op) {
  switch (op) {
    case OP_ADD: return "+";
    case OP_SUB: return "-";
    case OP_MUL: return "*";
    case OP_DIV: return "/";
    case OP_MOD: return "%";
    case OP_BAND: return "&";
    case OP_BOR: return "|";
    case OP_BXOR: return "^";
    case OP_SHL: return "<<";
    case OP_SHR: return ">>";
    case OP_USHR: return ">>>";
    default: return "?";
  }
}

// Signed overflow is undefined in C++, so the sum is taken in unsigned and converted back:
// INT32_MAX + 1 becomes INT32_MIN.
inline int32_t WrapAdd(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
inline int32_t WrapSub(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
// Keeps the low 32 bits of the product, so 65536 * 65536 gives 0.
inline int32_t WrapMul(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}

}  // namespace

// Formats into a fixed buffer first and only allocates a larger string when the text does not fit.
// vsnprintf reports the full length without the terminator, so up to 511 characters take the short
// way.
std::string Format(const char* fmt, ...) {
  char buf[512];
  va_list ap;
  va_start(ap, fmt);
  int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  // An encoding failure yields an empty string rather than an error.
  if (n < 0) return std::string();
  if (static_cast<size_t>(n) < sizeof buf) return std::string(buf, static_cast<size_t>(n));
  // One extra byte is for the terminator that vsnprintf writes; the resize below takes it off
  // again.
  std::string s(static_cast<size_t>(n) + 1, '\0');
  // The first vsnprintf used up the argument list, so it has to be started afresh for the second
  // pass.
  va_start(ap, fmt);
  std::vsnprintf(s.data(), s.size(), fmt, ap);
  va_end(ap);
  s.resize(static_cast<size_t>(n));
  return s;
}

void RegisterBaseLibrary(VM* v);

// Makes a VM that runs on the parent's heap. The tables are shared by reference, so a global set
// in one is seen in the other, while handlers and settings are taken over as they are now and do
// not follow later changes in the parent. isThread keeps Close from clearing the shared heap. At
// least 64 stack slots are made.
VM::VM(VM* parent, int32_t stacksize) : heap(parent->heap), isThread(true) {
  stack.resize(static_cast<size_t>(stacksize < 64 ? 64 : stacksize));
  root = parent->root;
  registry = parent->registry;
  constTable = parent->constTable;
  errorHandler = parent->errorHandler;
  debugHook = parent->debugHook;
  debugInfo = parent->debugInfo;
  optimize = parent->optimize;
  printFunc = parent->printFunc;
  compileErrorHandler = parent->compileErrorHandler;
  foreignPtr = parent->foreignPtr;
  // Paired by position with `theirs`: a name added to one list needs its partner at the same place
  // in the other, or the loop copies the wrong value or reads past the end.
  Value* mine[] = {&tableDelegate, &arrayDelegate, &stringDelegate, &numberDelegate, &closureDelegate,
                   &generatorDelegate, &classDelegate, &instanceDelegate, &weakrefDelegate, &threadDelegate,
                   &s_constructor, &s_get, &s_set, &s_tostring, &s_add, &s_sub, &s_mul, &s_div, &s_modulo,
                   &s_unm, &s_cmp, &s_call, &s_typeof, &s_cloned, &s_newslot, &s_delslot, &s_nexti,
                   &s_inherited, &s_newmember};
  const Value* theirs[] = {&parent->tableDelegate, &parent->arrayDelegate, &parent->stringDelegate,
                           &parent->numberDelegate, &parent->closureDelegate, &parent->generatorDelegate,
                           &parent->classDelegate, &parent->instanceDelegate, &parent->weakrefDelegate,
                           &parent->threadDelegate, &parent->s_constructor, &parent->s_get, &parent->s_set,
                           &parent->s_tostring, &parent->s_add, &parent->s_sub, &parent->s_mul, &parent->s_div,
                           &parent->s_modulo, &parent->s_unm, &parent->s_cmp, &parent->s_call, &parent->s_typeof,
                           &parent->s_cloned, &parent->s_newslot, &parent->s_delslot, &parent->s_nexti,
                           &parent->s_inherited, &parent->s_newmember};
  for (size_t i = 0; i < sizeof mine / sizeof mine[0]; ++i) *mine[i] = *theirs[i];
}

// Makes a VM with a heap of its own. The reference `heap` binds to *ownHeap, so ownHeap has to be
// initialized before it; members are initialized in declaration order, not in the order written
// here.
VM::VM(int32_t stacksize) : ownHeap(std::make_unique<Heap>()), heap(*ownHeap) {
  stack.resize(static_cast<size_t>(stacksize < 64 ? 64 : stacksize));
  root = NewTable();
  registry = NewTable();
  constTable = NewTable();
  // Metamethod names are interned once, so looking for one later needs no new string.
  s_constructor = heap.Intern("constructor");
  s_get = heap.Intern("_get");
  s_set = heap.Intern("_set");
  s_tostring = heap.Intern("_tostring");
  s_add = heap.Intern("_add");
  s_sub = heap.Intern("_sub");
  s_mul = heap.Intern("_mul");
  s_div = heap.Intern("_div");
  s_modulo = heap.Intern("_modulo");
  s_unm = heap.Intern("_unm");
  s_cmp = heap.Intern("_cmp");
  s_call = heap.Intern("_call");
  s_typeof = heap.Intern("_typeof");
  s_cloned = heap.Intern("_cloned");
  s_newslot = heap.Intern("_newslot");
  s_delslot = heap.Intern("_delslot");
  s_nexti = heap.Intern("_nexti");
  s_inherited = heap.Intern("_inherited");
  s_newmember = heap.Intern("_newmember");
  // Comes last, when the heap, the tables and the names that registration may use exist.
  RegisterBaseLibrary(this);
}

VM::~VM() { Close(); }

// Can be called more than once: `closing` makes the destructor's call do nothing after an explicit
// Close. References are dropped before the heap is cleared.
void VM::Close() {
  if (closing) return;
  closing = true;
  frames.clear();
  traps.clear();
  Values tmp;
  // The member is emptied before the values are released, so whatever runs because of a release
  // finds an empty stack instead of one half destroyed.
  tmp.swap(stack);
  tmp.clear();
  Value* held[] = {&root, &registry, &constTable, &errorHandler, &debugHook, &lastError, &tableDelegate, &arrayDelegate,
                   &stringDelegate, &numberDelegate, &closureDelegate, &generatorDelegate, &classDelegate,
                   &instanceDelegate, &weakrefDelegate, &threadDelegate, &reportedError, &suspendValue};
  for (Value* h : held) h->SetNull();
  // A thread shares its parent's heap: only the VM that owns the heap breaks every remaining cycle.
  if (!isThread) heap.ClearAll();
  top = 0;
}

// Makes sure that `extra` slots above top, and one more, exist. Growing moves the whole stack, so
// every Value pointer or reference into it is stale after a call. Raises when the bound is passed.
void VM::Reserve(int32_t extra) {
  size_t need = static_cast<size_t>(top) + static_cast<size_t>(extra) + 1;
  if (need <= stack.size()) return;
  if (need > kMaxStack + (inErrorHandler ? kHandlerHeadroom : 0)) Raise("stack overflow");
  // Doubling keeps repeated growth cheap; a large request gets what it needs plus 64. With 1024
  // slots, top 1000 and extra 100, need is 1101 and the stack becomes 2048.
  size_t cap = stack.size() * 2;
  if (cap < need + 64) cap = need + 64;
  stack.resize(cap);
}

// Translates an API index: positive ones count from 1 at apiBase, negative ones back from top.
// With apiBase 10 and top 15, 1 gives 10, -1 gives 14, and 0, 6 or -6 give -1. The sum is taken in
// 64 bits so an extreme index cannot overflow before the range test.
int32_t VM::AbsIndex(int32_t idx) const {
  int64_t a = idx > 0 ? static_cast<int64_t>(apiBase) + idx - 1 : static_cast<int64_t>(top) + idx;
  if (idx == 0 || a < apiBase || a >= top) return -1;
  return static_cast<int32_t>(a);
}

// Leaves the message in lastError and throws an empty VMError, so it does not return; the catching
// side reads the value from lastError. Text beyond 511 characters is cut off.
void VM::Raise(const char* fmt, ...) {
  char buf[512];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  lastError = Str(buf);
  lastErrorFromMemoryBound = false;
  throw VMError{};
}

// Called when the step count has reached zero. True means the host allowed another
// heap.budgetRefill steps; on false the interpreter loop raises. The count stays at zero then, so
// the next counted step comes back here and, with no callback left, gets false at once.
bool VM::BudgetSpent() {
  // Data grown by plain instructions (table slots, literals) is looked at here, with the host's clock; what a
  // concatenation or a library call makes is looked at as it is made.
  CheckMemory(0);
  if (heap.budgetSpent == nullptr) return false;
  if (heap.budgetSpent(this, heap.budgetContext) == 0) {
    heap.budgetSpent = nullptr;  // stopped: every later check raises without asking again
    return false;
  }
  heap.stepBudget = heap.budgetRefill;
  return true;
}

// Besides throwing, leaves outOfMemory set so that ReleaseAfterOutOfMemory can give memory back
// once the runs have ended, and marks the error as coming from the memory bound.
void VM::RaiseOutOfMemory() {
  outOfMemory = true;
  lastError = Str("out of memory");
  lastErrorFromMemoryBound = true;
  throw VMError{};
}

void VM::CollectOrStop() {
  // Cycles no longer reachable may be what holds the data past the bound: they are collected first, unless
  // little was made since the last collection (a script that catches the error and tries again, or makes one
  // object after another past the bound, must not pay a whole collection for each).
  if (heap.allocatedSinceGc * 8 > heap.containers) heap.Collect();
  // Measured again, because the collection may have brought the data back under the bound.
  CheckMemory(0);
}

// While some run on this heap is still active the work is put off and the flag stays set, so a
// later call can do it. Objects held by those runs could not be freed yet anyway.
void VM::ReleaseAfterOutOfMemory() {
  if (!outOfMemory || heap.runDepth > 0) return;
  outOfMemory = false;
  heap.Collect();
  ReturnFreeMemoryToSystem();
}

// Throws a script value of whatever type as the error, where Raise makes a string. The flag lets a
// caller that passes an error on keep its memory-bound mark.
void VM::RaiseValue(const Value& v, bool fromMemoryBound) {
  lastError = v;
  lastErrorFromMemoryBound = fromMemoryBound;
  throw VMError{};
}

// nparamscheck counts `this` as a parameter and is enforced by CallNative: 3 demands exactly
// three, -2 at least two, and 0 accepts whatever number is passed.
Value VM::NewNative(SQFUNCTION fn, const char* name, int32_t nparamscheck) {
  auto* nc = new NativeClosure(&heap);
  nc->fn = fn;
  nc->name = Str(name);
  nc->nparamscheck = nparamscheck;
  return Value(nc);
}

// The thread object owns its VM; Clear empties that VM but leaves it allocated until here.
Thread::~Thread() { delete vm; }

// Reports the references held by this thread and its VM to f. The function is reported even when
// there is no VM.
void Thread::Traverse(void (*f)(const Value&, void*), void* ctx) {
  f(func, ctx);
  if (!vm) return;
  // Visits the whole vector rather than stopping at top, since the running loop keeps its stack
  // height in a local and the member may lag behind.
  for (auto& v : vm->stack) f(v, ctx);
  for (auto& fr : vm->frames) f(fr.gen, ctx);
  f(vm->root, ctx);
  f(vm->registry, ctx);
  f(vm->constTable, ctx);
  f(vm->errorHandler, ctx);
  f(vm->debugHook, ctx);
  f(vm->lastError, ctx);
  f(vm->reportedError, ctx);
  f(vm->suspendValue, ctx);
}

// Drops what the thread refers to, which breaks cycles running through its stack, and leaves an
// idle VM with an empty stack.
void Thread::Clear() {
  func.SetNull();
  if (!vm) return;
  vm->frames.clear();
  vm->traps.clear();
  // The slots are nulled in place, so the vector keeps its size and the VM stays in a usable
  // shape.
  for (auto& v : vm->stack) v.SetNull();
  vm->top = 0;
  Value* held[] = {&vm->root, &vm->registry, &vm->constTable, &vm->errorHandler, &vm->debugHook, &vm->lastError, &vm->reportedError,
                   &vm->suspendValue};
  for (Value* h : held) h->SetNull();
  vm->state = SQ_VMSTATE_IDLE;
}

// ---- Object protocol

Value VM::DefaultDelegate(const Value& obj) {
  switch (obj.type) {
    case T::Table: return tableDelegate;
    case T::Array: return arrayDelegate;
    case T::String: return stringDelegate;
    case T::Integer:
    case T::Float:
    case T::Bool: return numberDelegate;
    case T::Closure:
    case T::NativeClosure: return closureDelegate;
    case T::Generator: return generatorDelegate;
    case T::Class: return classDelegate;
    case T::Instance: return instanceDelegate;
    case T::WeakRef: return weakrefDelegate;
    case T::Thread: return threadDelegate;
    default: return Value();
  }
}

// Looks for a metamethod without calling it. A table is served by its delegates alone: a `_get`
// stored in the table itself is plain data. An instance is served by its class, whose member table
// already contains the inherited members, so no base class has to be searched.
bool VM::GetMeta(const Value& obj, const Value& name, Value& fn) {
  if (obj.type == T::Table) {
    Value d = obj.tab()->delegate;
    // The counter limits the walk to 1000 links, so a chain that loops cannot hang the VM.
    for (int guard = 0; d.type == T::Table && guard < 1000; ++guard) {
      if (d.tab()->Get(name, fn)) return true;
      // Taken out before d is overwritten, because assigning d may release the very table the link
      // is stored in.
      Value next = d.tab()->delegate;
      d = next;
    }
    return false;
  }
  if (obj.type == T::Instance) {
    Class* c = obj.ins()->cls.cls();
    return c && c->members.tab()->Get(name, fn);
  }
  return false;
}

// Finds a stored value without calling metamethods, consulting built-in methods or resolving weak
// references; Get adds those. Own slots come before delegates, and an instance's fields before its
// class's members, so the nearer definition hides the farther one.
bool VM::RawGetDelegated(const Value& obj, const Value& key, Value& out) {
  switch (obj.type) {
    case T::Table: {
      if (obj.tab()->Get(key, out)) return true;
      Value d = obj.tab()->delegate;
      for (int guard = 0; d.type == T::Table && guard < 1000; ++guard) {
        if (d.tab()->Get(key, out)) return true;
        Value next = d.tab()->delegate;
        d = next;
      }
      return false;
    }
    case T::Instance: {
      if (obj.ins()->fields.tab()->Get(key, out)) return true;
      Class* c = obj.ins()->cls.cls();
      return c && c->members.tab()->Get(key, out);
    }
    case T::Class: return obj.cls()->members.tab()->Get(key, out);
    default: return false;
  }
}

// Full lookup as scripts see it; false means nothing was found and leaves the error to the caller.
// rootFallback lets a name that the object lacks be taken from the root table as a last resort.
bool VM::Get(const Value& obj, const Value& key, Value& out, bool rootFallback) {
  switch (obj.type) {
    case T::Table:
    case T::Instance:
    case T::Class: {
      if (RawGetDelegated(obj, key, out)) {
        DerefWeak(out);
        return true;
      }
      Value mm;
      if (obj.type == T::Instance && GetMeta(obj, s_get, mm)) {
        // An instance sends names that are neither fields nor methods to its class's _get first.
        Value args[2] = {obj, key};
        // Whatever _get returns counts as found, null included.
        out = CallValue(mm, args, 2);
        return true;
      }
      // For tables the built-in methods come before _get, so that a catch-all _get cannot hide `len`.
      Value dd = DefaultDelegate(obj);
      if (dd.type == T::Table && dd.tab()->Get(key, out)) return true;
      if (obj.type == T::Table && GetMeta(obj, s_get, mm)) {
        Value args[2] = {obj, key};
        out = CallValue(mm, args, 2);
        return true;
      }
      break;
    }
    case T::Array:
      if (key.type == T::Integer) {
        auto& items = obj.arr()->items;
        if (key.i >= 0 && static_cast<size_t>(key.i) < items.size()) {
          out = items[static_cast<size_t>(key.i)];
          DerefWeak(out);
          return true;
        }
        // An integer outside the array is a miss at once: neither the built-in methods nor the
        // root table are asked.
        return false;
      }
      break;
    case T::String:
      if (key.type == T::Integer) {
        String* s = obj.str();
        if (key.i >= 0 && static_cast<uint32_t>(key.i) < s->len) {
          // Characters are read as signed, so the byte 0xE9 gives -23.
          out = Value::Int(static_cast<signed char>(s->data[key.i]));
          return true;
        }
        return false;
      }
      break;
    default:
      break;
  }
  // Keys that are not positions get here, which is how `len` is found on an array or a string.
  Value dd = DefaultDelegate(obj);
  if (dd.type == T::Table && dd.tab()->Get(key, out)) return true;
  if (rootFallback && root.tab()->Get(key, out)) return true;
  return false;
}

// Assigns to a slot that exists somewhere in reach and raises when there is none; creating slots
// is left to NewSlot. A _set metamethod is asked only after the stored slots have been tried, so
// it sees just the keys that are missing there.
void VM::Set(const Value& obj, const Value& key, const Value& val, bool rootFallback) {
  switch (obj.type) {
    case T::Table: {
      if (Value* p = obj.tab()->GetPtr(key)) {
        *p = val;
        return;
      }
      // A slot that only a delegate has is written where it is.
      Value d = obj.tab()->delegate;
      for (int guard = 0; d.type == T::Table && guard < 1000; ++guard) {
        if (Value* p = d.tab()->GetPtr(key)) {
          *p = val;
          return;
        }
        Value next = d.tab()->delegate;
        d = next;
      }
      Value mm;
      if (GetMeta(obj, s_set, mm)) {
        Value args[3] = {obj, key, val};
        CallValue(mm, args, 3);
        return;
      }
      break;
    }
    case T::Instance: {
      if (Value* p = obj.ins()->fields.tab()->GetPtr(key)) {
        *p = val;
        return;
      }
      // Methods and static members belong to the class and are read-only through an instance.
      Value mm;
      if (GetMeta(obj, s_set, mm)) {
        Value args[3] = {obj, key, val};
        CallValue(mm, args, 3);
        return;
      }
      break;
    }
    case T::Class:
      // Existing members stay writable after the class is locked. A new default reaches instances
      // made later, because NewInstance reads the members each time, but not those that already
      // hold their own copy.
      if (Value* p = obj.cls()->members.tab()->GetPtr(key)) {
        *p = val;
        return;
      }
      break;
    case T::Array:
      if (key.type == T::Integer) {
        auto& items = obj.arr()->items;
        if (key.i >= 0 && static_cast<size_t>(key.i) < items.size()) {
          items[static_cast<size_t>(key.i)] = val;
          return;
        }
      }
      break;
    default:
      break;
  }
  if (rootFallback) {
    // Only a global that already exists is assigned; a misspelled name ends in the error below
    // instead of making a new one.
    if (Value* p = root.tab()->GetPtr(key)) {
      *p = val;
      return;
    }
  }
  Raise("the index '%s' does not exist", ToStdString(key).c_str());
}

// Creates or overwrites a slot in a table or adds a member to a class; instances accept this only
// through _newslot.
void VM::NewSlot(const Value& obj, const Value& key, const Value& val, bool isStatic) {
  // A null key marks an unused slot in a table's slot array, so it cannot serve as a real key.
  if (key.IsNull()) Raise("null cannot be used as index");
  switch (obj.type) {
    case T::Table: {
      Value mm;
      // _newslot is asked only for a key the table lacks; an existing one is overwritten directly.
      if (obj.tab()->Find(key) < 0 && GetMeta(obj, s_newslot, mm)) {
        Value args[3] = {obj, key, val};
        CallValue(mm, args, 3);
        return;
      }
      obj.tab()->Set(key, val);
      return;
    }
    case T::Class: {
      Class* c = obj.cls();
      // The first instance fixes the list of fields and the fieldSlot map; a member added later
      // would be missing from both.
      if (c->locked) Raise("class instances have already been created");
      bool existed = c->members.tab()->Find(key) >= 0;
      c->members.tab()->Set(key, val);
      // The first class a function is put into becomes its owner, which is where `base` starts
      // from inside that function. A method inherited by copying keeps the class that defined it.
      if (val.type == T::Closure && val.clo()->owner.IsNull()) val.clo()->owner = obj;
      // Non-static plain values become fields that each instance gets a copy of; functions and
      // static members stay in the class alone. A key that was already a member is not listed a
      // second time.
      if (!isStatic && !existed && val.type != T::Closure && val.type != T::NativeClosure)
        c->fieldNames.arr()->items.push_back(key);
      return;
    }
    case T::Instance: {
      Value mm;
      if (GetMeta(obj, s_newslot, mm)) {
        Value args[3] = {obj, key, val};
        CallValue(mm, args, 3);
        return;
      }
      Raise("class instances do not support the new slot operator");
    }
    default:
      Raise("trying to create a slot in a %s", TypeName(obj.type));
  }
}

// Yields the removed value or, when _delslot takes over, whatever that returns. An instance can
// lose a slot only through _delslot.
Value VM::Delete(const Value& obj, const Value& key) {
  if (obj.type != T::Table && obj.type != T::Instance) Raise("cannot delete a slot from %s", TypeName(obj.type));
  Value mm;
  if (obj.type == T::Instance) {
    if (GetMeta(obj, s_delslot, mm)) {
      Value args[2] = {obj, key};
      return CallValue(mm, args, 2);
    }
    Raise("cannot delete a slot from %s", TypeName(obj.type));
  }
  if (GetMeta(obj, s_delslot, mm)) {
    Value args[2] = {obj, key};
    return CallValue(mm, args, 2);
  }
  Value old;
  // The value is copied out first, so it outlives the removal and can be returned.
  if (!obj.tab()->Get(key, old)) Raise("the index '%s' does not exist", ToStdString(key).c_str());
  obj.tab()->Remove(key);
  return old;
}

// Makes the string form used by concatenation and error messages. It may run script code through
// _tostring, so callers that hold stack pointers have to fetch them again.
Value VM::ToString(const Value& v) {
  switch (v.type) {
    case T::String: return v;
    case T::Null: return Str("null");
    case T::Integer: return Str(Format("%d", v.i));
    // %g keeps six significant digits and drops trailing zeros: 1.0 becomes "1" and 0.1 becomes
    // "0.1".
    case T::Float: return Str(Format("%g", static_cast<double>(v.f)));
    case T::Bool: return Str(v.b ? "true" : "false");
    case T::Table:
    case T::Instance: {
      Value mm;
      if (GetMeta(v, s_tostring, mm)) {
        Value self = v;
        Value r = CallValue(mm, &self, 1);
        // A _tostring result that is not a string is ignored, and the type and address form below
        // is used.
        if (r.type == T::String) return r;
      }
      break;
    }
    default: break;
  }
  const char* kind = v.type == T::NativeClosure ? "native closure" : v.type == T::Closure ? "closure"
                                                                                        : TypeName(v.type);
  // The address in upper-case hexadecimal after one "0x" (the C library's %p adds a prefix of its own).
  return Str(Format("(%s : 0x%08llX)", kind, static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(v.p))));
}

// The result of _typeof is passed on as it is, whatever its type.
Value VM::TypeOf(const Value& v) {
  if (v.type == T::Table || v.type == T::Instance) {
    Value mm;
    if (GetMeta(v, s_typeof, mm)) {
      Value self = v;
      return CallValue(mm, &self, 1);
    }
  }
  return Str(TypeName(v.type));
}

// Does the general form of each binary operator, trying integers, then floats, then string
// joining, then a metamethod. The interpreter loop handles the frequent cases itself and comes
// here for the rest.
Value VM::Arith(uint8_t op, const Value& a, const Value& b) {
  bool bitwise = op == OP_BAND || op == OP_BOR || op == OP_BXOR || op == OP_SHL || op == OP_SHR ||
                 op == OP_USHR;
  if (a.type == T::Integer && b.type == T::Integer) {
    int32_t x = a.i, y = b.i;
    switch (op) {
      case OP_ADD: return Value::Int(WrapAdd(x, y));
      case OP_SUB: return Value::Int(WrapSub(x, y));
      case OP_MUL: return Value::Int(WrapMul(x, y));
      case OP_DIV:
        if (y == 0) Raise("division by zero");
        // The true quotient, 2147483648, does not fit in 32 bits and dividing would be undefined;
        // the result wraps as the other integer operators do.
        if (x == INT32_MIN && y == -1) return Value::Int(INT32_MIN);
        return Value::Int(x / y);
      case OP_MOD:
        if (y == 0) Raise("modulo by zero");
        // The remainder by -1 is 0 for each x, and for INT32_MIN the machine operation itself
        // would be undefined.
        if (y == -1) return Value::Int(0);
        return Value::Int(x % y);
      case OP_BAND: return Value::Int(x & y);
      case OP_BOR: return Value::Int(x | y);
      case OP_BXOR: return Value::Int(x ^ y);
      // Shift counts use their low five bits, as the 32-bit machines the scripts ran on did.
      case OP_SHL: return Value::Int(static_cast<int32_t>(static_cast<uint32_t>(x) << (y & 31)));
      // Copies the sign bit in, so -8 >> 1 is -4, while the unsigned form below brings in zeros:
      // -8 >>> 28 is 15.
      case OP_SHR: return Value::Int(x >> (y & 31));
      case OP_USHR: return Value::Int(static_cast<int32_t>(static_cast<uint32_t>(x) >> (y & 31)));
      default: break;
    }
  }
  if (!bitwise && a.IsNumber() && b.IsNumber()) {
    // Reached with at least one float, so 7 / 2.0 gives 3.5. An integer above 2^24 may be rounded
    // by the conversion. Dividing by zero is not an error here and gives infinity or NaN.
    float x = a.ToFloat(), y = b.ToFloat();
    switch (op) {
      case OP_ADD: return Value::Flt(x + y);
      case OP_SUB: return Value::Flt(x - y);
      case OP_MUL: return Value::Flt(x * y);
      case OP_DIV: return Value::Flt(x / y);
      case OP_MOD: return Value::Flt(std::fmod(x, y));
      default: break;
    }
  }
  // One string operand is enough: "a" + 1 gives "a1". This comes before the metamethods, so a
  // table added to a string is converted rather than asked for _add.
  if (op == OP_ADD && (a.type == T::String || b.type == T::String)) {
    Value sa = ToString(a);
    Value sb = ToString(b);
    // Added in 64 bits, since the sum of two 32-bit lengths could wrap and pass the test.
    if (static_cast<uint64_t>(sa.str()->len) + sb.str()->len > UINT32_MAX - 1) Raise("string too long");
    // The size is checked before the new string is allocated, so a huge concatenation stops
    // without taking the memory first.
    CheckMemory(int64_t{sa.str()->len} + sb.str()->len + 1);
    return Value(new String(sa.str()->view(), sb.str()->view()));
  }
  // Only the left operand is asked: v * 2 reaches the _mul of v, 2 * v does not.
  if (!bitwise && (a.type == T::Table || a.type == T::Instance)) {
    const Value* name = op == OP_ADD ? &s_add : op == OP_SUB ? &s_sub : op == OP_MUL ? &s_mul
                        : op == OP_DIV ? &s_div : &s_modulo;
    Value mm;
    if (GetMeta(a, *name, mm)) {
      Value args[2] = {a, b};
      return CallValue(mm, args, 2);
    }
  }
  if (bitwise) Raise("bitwise op between '%s' and '%s'", TypeName(a.type), TypeName(b.type));
  Raise("arith op %s on between '%s' and '%s'", ArithName(op), TypeName(a.type), TypeName(b.type));
}

// An integer and a float are equal when their float values are, so 1 == 1.0 holds. No _cmp is
// asked, unlike in Compare.
bool VM::Equal(const Value& a, const Value& b) {
  if (a.IsNumber() && b.IsNumber() && a.type != b.type) return a.ToFloat() == b.ToFloat();
  return RawEqual(a, b);
}

// Gives a negative number, zero or a positive number. Callers may use the sign alone, because the
// result of _cmp is passed through with whatever size it has.
int32_t VM::Compare(const Value& a, const Value& b) {
  if (a.type == T::Integer && b.type == T::Integer) return a.i < b.i ? -1 : a.i > b.i ? 1 : 0;
  if (a.IsNumber() && b.IsNumber()) {
    float x = a.ToFloat(), y = b.ToFloat();
    // When a NaN is involved both tests fail and the result is 0.
    return x < y ? -1 : x > y ? 1 : 0;
  }
  if (a.type == T::String && b.type == T::String) {
    int c = a.str()->view().compare(b.str()->view());
    return c < 0 ? -1 : c > 0 ? 1 : 0;
  }
  if (a.type == T::Table || a.type == T::Instance) {
    Value mm;
    // As with arithmetic, the left operand alone decides which _cmp is called.
    if (GetMeta(a, s_cmp, mm)) {
      Value args[2] = {a, b};
      Value r = CallValue(mm, args, 2);
      if (r.type != T::Integer) Raise("_cmp must return an integer");
      return r.i;
    }
  }
  if (a.type == b.type && (a.type == T::Null || a.type == T::Bool)) {
    // Two nulls compare as 0, and false comes before true.
    int x = a.type == T::Bool ? a.b : 0, y = b.type == T::Bool ? b.b : 0;
    return x - y;
  }
  Raise("comparison between '%s' and '%s'", TypeName(a.type), TypeName(b.type));
}

// Makes a shallow copy: nested tables and arrays are shared with the original. Types other than
// table, array and instance are refused.
Value VM::Clone(const Value& v) {
  switch (v.type) {
    case T::Table: {
      Value t = NewTable();
      Table* src = v.tab();
      for (auto& s : src->slots)
        if (!s.key.IsNull()) t.tab()->Set(s.key, s.val);
      // The delegate is shared, not copied, and has to be in place before the lookup below can
      // find _cloned.
      t.tab()->delegate = src->delegate;
      Value mm;
      if (GetMeta(t, s_cloned, mm)) {
        // The copy is `this`, the original the argument, so the metamethod can adjust the copy
        // before it is handed out.
        Value args[2] = {t, v};
        CallValue(mm, args, 2);
      }
      return t;
    }
    case T::Array: {
      Value a = NewArray();
      a.arr()->items = v.arr()->items;
      return a;
    }
    case T::Instance: {
      // The instance is built by hand and takes the original's current fields, so neither defaults
      // nor the constructor are involved.
      auto* in = new Instance(&heap);
      Value r(in);
      in->cls = v.ins()->cls;
      in->fields = Clone(v.ins()->fields);
      Value mm;
      if (GetMeta(r, s_cloned, mm)) {
        Value args[2] = {r, v};
        CallValue(mm, args, 2);
      }
      return r;
    }
    default:
      Raise("cloning a %s", TypeName(v.type));
  }
}

// Makes an instance with its fields set to the class's defaults. The constructor does not run
// here; CallNested and CallOther call it afterwards. The first instance locks the class and builds
// the map used by GetFast.
Value VM::NewInstance(const Value& clsValue) {
  Class* c = clsValue.cls();
  if (!c->locked) {
    c->locked = true;
    Table* members = c->members.tab();
    const auto& names = c->fieldNames.arr()->items;
    // fieldSlot runs parallel to the member slots: 1 where the member is also an instance field, 0
    // for methods and static members. It stays in step because NewSlot refuses new members from
    // here on.
    c->fieldSlot.assign(members->slots.size(), 0);
    for (size_t i = 0; i < members->slots.size(); ++i) {
      const Value& key = members->slots[i].key;
      for (const Value& name : names)
        if (RawEqual(key, name)) c->fieldSlot[i] = 1;
    }
  }
  auto* in = new Instance(&heap);
  Value r(in);
  in->cls = clsValue;
  in->fields = NewTable();
  // Each default is copied as a value, so an array or table given as a default is one object
  // shared by the instances that keep it.
  for (auto& name : c->fieldNames.arr()->items) {
    Value v;
    c->members.tab()->Get(name, v);
    in->fields.tab()->Set(name, v);
  }
  return r;
}

// An instance counts as one of its own class and of each class above it, compared by identity. An
// object that is no instance gives false, while a right operand that is no class is an error.
bool VM::InstanceOf(const Value& obj, const Value& cls) {
  if (cls.type != T::Class) Raise("cannot apply instanceof between a %s and a %s", TypeName(obj.type),
                                  TypeName(cls.type));
  if (obj.type != T::Instance) return false;
  Value c = obj.ins()->cls;
  for (int guard = 0; c.type == T::Class && guard < 10000; ++guard) {
    if (c.o == cls.o) return true;
    Value next = c.cls()->base;
    c = next;
  }
  return false;
}

// Answers the `in` operator without running script code. Delegates and inherited members count for
// a table or an instance, but built-in methods do not, so "len" is not in an empty table. For
// arrays and strings the key is a position.
bool VM::Contains(const Value& obj, const Value& key) {
  Value tmp;
  switch (obj.type) {
    case T::Table:
    case T::Instance:
    case T::Class: return RawGetDelegated(obj, key, tmp);
    case T::Array:
      return key.type == T::Integer && key.i >= 0 && static_cast<size_t>(key.i) < obj.arr()->items.size();
    case T::String:
      return key.type == T::Integer && key.i >= 0 && static_cast<uint32_t>(key.i) < obj.str()->len;
    default: {
      Value dd = DefaultDelegate(obj);
      return dd.type == T::Table && dd.tab()->Find(key) >= 0;
    }
  }
}

// ---- Calls

bool VM::EnterClosure(Closure* cl, int32_t fnIdx, int32_t nargs, uint8_t flags) {
  FuncProto* p = cl->fp();
  int32_t base = fnIdx + 1;
  if (nargs != p->nparams) {
    if (nargs < p->nparams && nargs >= p->nparams - p->ndefaults) {
      // The missing trailing arguments take the defaults the closure was made with.
      top = base + nargs;
      Reserve(p->nparams - nargs);
      // Defaults are the last ndefaults entries of outers. With nparams 4, ndefaults 2 and nargs
      // 3, the one missing parameter has i = 3 and takes first + 1, the second default.
      size_t first = cl->outers.size() - static_cast<size_t>(p->ndefaults);
      for (int32_t i = nargs; i < p->nparams; ++i)
        stack[static_cast<size_t>(base + i)] = cl->outers[first + static_cast<size_t>(i - (p->nparams - p->ndefaults))];
      nargs = p->nparams;
    } else if (!p->varargs || nargs < p->nparams) {
      Raise("wrong number of parameters");
    }
  }
  if (frames.size() >= kMaxFrames + (inErrorHandler ? kHandlerHeadroom : 0)) Raise("stack overflow");
  top = base + nargs;
  // Reserves the function's whole extent at once, so the instructions can push without checking
  // for room.
  Reserve(p->stacksize + 8);
  if (p->varargs) {
    // The surplus arguments become one array in the slot right after the named parameters, where
    // OP_VARGC and OP_VARGV expect it, even when it is empty. Moving them out leaves no references
    // in the slots above the new top.
    Value va = NewArray();
    auto& items = va.arr()->items;
    for (int32_t i = p->nparams; i < nargs; ++i) items.push_back(std::move(stack[static_cast<size_t>(base + i)]));
    top = base + p->nparams;
    stack[static_cast<size_t>(top++)] = std::move(va);
  }
  // A closure bound to an environment gets that object as `this`, whatever the caller passed.
  if (!cl->env.IsNull()) stack[static_cast<size_t>(base)] = cl->env.weak()->Get();
  if (p->generator) {
    auto* g = new Generator(&heap);
    Value gv(g);
    g->closure = Value(cl);
    // The arguments leave the VM stack for the generator's own, to be put back by the first
    // Resume. The position is kept relative to base, because each Resume may place it elsewhere.
    for (int32_t i = base; i < top; ++i) g->stack.push_back(std::move(stack[static_cast<size_t>(i)]));
    g->stack.resize(static_cast<size_t>(p->stacksize));
    g->sp = top - base;
    g->pc = 0;
    PopTo(base);
    stack[static_cast<size_t>(fnIdx)] = std::move(gv);
    return false;
  }
  // Pushed last, when nothing on the way in can raise any more: a failed entry leaves no frame
  // behind.
  Frame& fr = frames.emplace_back();
  fr.cl = cl;
  fr.ip = p->code.data();
  fr.base = base;
  fr.flags = flags;
  return true;
}

// Runs a host function and stores its single result in fnIdx. True means it asked to suspend the
// VM, in which case fnIdx holds null until Wakeup fills it.
bool VM::CallNative(NativeClosure* nc, int32_t fnIdx, int32_t nargs) {
  int32_t base = fnIdx + 1;
  top = base + nargs;
  if (nc->nparamscheck > 0 && nargs != nc->nparamscheck) Raise("wrong number of parameters");
  if (nc->nparamscheck < 0 && nargs < -nc->nparamscheck) Raise("wrong number of parameters");
  Reserve(static_cast<int32_t>(nc->outers.size()) + 24);
  // Values bound to the native follow the arguments, so it finds them at the top of its stack.
  for (auto& o : nc->outers) stack[static_cast<size_t>(top++)] = o;
  if (!nc->env.IsNull()) stack[static_cast<size_t>(base)] = nc->env.weak()->Get();
  // A bit set with one bit per type for `this`; zero accepts every type. A call without arguments
  // is judged as if `this` were null.
  if (nc->thisTypes) {
    T self = nargs > 0 ? stack[static_cast<size_t>(base)].type : T::Null;
    if (!(nc->thisTypes & (1u << static_cast<unsigned>(self)))) {
      // The message names the type with the lowest set bit, even when several are accepted.
      unsigned want = 0;
      while (!(nc->thisTypes & (1u << want))) ++want;
      Raise("parameter 0 has an invalid type '%s' ; expected: '%s'", TypeName(self),
            TypeName(static_cast<T>(want)));
    }
  }
  if (frames.size() >= kMaxFrames + (inErrorHandler ? kHandlerHeadroom : 0)) Raise("stack overflow");
  Frame& fr = frames.emplace_back();
  fr.ncl = nc;
  fr.base = base;
  // Inside the native, index 1 means this call's first argument. The old value has to come back
  // afterwards, because a native may itself have led to this call.
  int32_t savedApiBase = apiBase;
  apiBase = base;
  ++nativeDepth;
  // Runs on a normal return and on a C++ exception alike, so neither can leave the frame, the API
  // base or the depth count behind. nframes is the count before this call's frame was added.
  struct Restore {
    VM* v;
    int32_t apiBase;
    size_t nframes;
    ~Restore() {
      v->apiBase = apiBase;
      --v->nativeDepth;
      while (v->frames.size() > nframes) v->frames.pop_back();
    }
  } restore{this, savedApiBase, frames.size() - 1};
  // The native may overwrite the slot it was called from; this reference keeps its closure alive
  // until it returns.
  Value keep(nc);
  SQInteger n = nc->fn(this);
  if (n == SQ_SUSPEND_FLAG) {
    PopTo(base);
    stack[static_cast<size_t>(fnIdx)].SetNull();
    return true;
  }
  // A negative count reports failure. The error the native stored is kept, and a general message
  // is used only when it left none.
  if (n < 0) {
    if (lastError.IsNull()) {
      lastError = Str("unknown error");
      lastErrorFromMemoryBound = false;
    }
    throw VMError{};
  }
  CheckMemory(0);
  Value ret;
  // Of the values returned, the topmost one is used. The test against base covers a native that
  // promises a result but has left nothing on its stack.
  if (n > 0 && top > base) ret = stack[static_cast<size_t>(top - 1)];
  PopTo(base);
  stack[static_cast<size_t>(fnIdx)] = std::move(ret);
  return false;
}

// Runs a callee to its end from C++ code, leaves the result in fnIdx and throws VMError on
// failure. noSuspend is raised for the duration, because the C++ callers in between could not be
// put aside and continued later.
void VM::CallNested(int32_t fnIdx, int32_t nargs, bool raiseerror) {
  // Nested runs recurse on the C++ stack (a _tostring calling tostring, f.call inside f): bound them.
  if (heap.runDepth >= kMaxNestedRuns + (inErrorHandler ? 8 : 0)) Raise("stack overflow");
  Value fn = stack[static_cast<size_t>(fnIdx)];
  switch (fn.type) {
    case T::Closure: {
      // The traps open now are all further out than the callee: one of them catches what leaves it.
      bool report = raiseerror && traps.empty();
      // On false a generator was created and already sits in the result slot, so there is nothing
      // to run.
      if (!EnterClosure(fn.clo(), fnIdx, nargs, Frame::Boundary)) return;
      Value r;
      ++noSuspend;
      Exec e = Execute(static_cast<int32_t>(frames.size()) - 1, r, report);
      --noSuspend;
      // Execute has unwound the frames and left the error in lastError; throwing passes it to the
      // run further out.
      if (e != Exec::Done) throw VMError{};
      stack[static_cast<size_t>(fnIdx)] = std::move(r);
      return;
    }
    case T::NativeClosure:
      ++noSuspend;
      try {
        CallNative(fn.ncl(), fnIdx, nargs);
      } catch (...) {
        --noSuspend;
        throw;
      }
      --noSuspend;
      return;
    case T::Class: {
      Value inst = NewInstance(fn);
      // The new instance takes the `this` slot, replacing what the caller had put there.
      stack[static_cast<size_t>(fnIdx + 1)] = inst;
      Value ctor;
      if (fn.cls()->members.tab()->Get(s_constructor, ctor)) {
        stack[static_cast<size_t>(fnIdx)] = ctor;
        CallNested(fnIdx, nargs, raiseerror);
      } else {
        // Without a constructor the call may pass nothing beyond `this`.
        if (nargs > 1) Raise("wrong number of parameters");
        PopTo(fnIdx + 1);
      }
      // What the constructor returned is dropped: the value of the call is the instance.
      stack[static_cast<size_t>(fnIdx)] = inst;
      return;
    }
    case T::Table:
    case T::Instance: {
      Value mm;
      if (GetMeta(fn, s_call, mm)) {
        // _call receives the object as `this` followed by the original arguments.
        Reserve(1);
        // Shifts from the top down so nothing is overwritten before it has moved: [obj, this, a]
        // becomes [mm, obj, this, a], called with one argument more.
        for (int32_t i = top; i > fnIdx; --i) stack[static_cast<size_t>(i)] = std::move(stack[static_cast<size_t>(i - 1)]);
        ++top;
        stack[static_cast<size_t>(fnIdx)] = mm;
        stack[static_cast<size_t>(fnIdx + 1)] = fn;
        CallNested(fnIdx, nargs + 1, raiseerror);
        return;
      }
      break;
    }
    default:
      break;
  }
  Raise("attempt to call '%s'", TypeName(fn.type));
}

// Calls fn from C++ and returns its result with the stack height as it was before. fn and args
// must not point into this VM's stack: Reserve may move it before they are copied, which is why
// callers pass locals.
Value VM::CallValue(const Value& fn, const Value* args, int32_t nargs, bool raiseerror) {
  int32_t fnIdx = top;
  Reserve(nargs + 1);
  stack[static_cast<size_t>(top++)] = fn;
  for (int32_t i = 0; i < nargs; ++i) stack[static_cast<size_t>(top++)] = args[i];
  try {
    CallNested(fnIdx, nargs, raiseerror);
  } catch (VMError&) {
    // Clears the callee and its arguments before the error travels on, so the caller's stack
    // height holds on failure as well.
    PopTo(fnIdx);
    throw;
  }
  Value r = std::move(stack[static_cast<size_t>(fnIdx)]);
  PopTo(fnIdx);
  return r;
}

// Entry for calls made through the host interface. The callee stays in fnIdx when the call ends,
// its arguments are removed, and the result goes to `result` instead of the stack. Errors come
// back as Exec::Failed instead of an exception.
Exec VM::CallAt(int32_t fnIdx, int32_t nargs, Value& result, bool raiseerror) {
  Value fn = stack[static_cast<size_t>(fnIdx)];
  // Only a call made on an idle VM starts a new activity: it resets the record of the last
  // reported error and returns the state to idle at the end. Calls made from inside a native leave
  // both alone.
  bool outermost = state == SQ_VMSTATE_IDLE;
  if (outermost) {
    state = SQ_VMSTATE_RUNNING;
    reportedError.SetNull();
  }
  Exec e = Exec::Done;
  try {
    if (fn.type == T::Closure) {
      if (EnterClosure(fn.clo(), fnIdx, nargs, Frame::Boundary)) {
        e = Execute(static_cast<int32_t>(frames.size()) - 1, result, raiseerror);
      } else {
        // Calling a generator function only made the generator; it is taken from the slot and the
        // callee put back.
        result = stack[static_cast<size_t>(fnIdx)];
        stack[static_cast<size_t>(fnIdx)] = fn;
        PopTo(fnIdx + 1);
      }
    } else {
      CallNested(fnIdx, nargs, raiseerror);
      result = stack[static_cast<size_t>(fnIdx)];
      stack[static_cast<size_t>(fnIdx)] = fn;
      PopTo(fnIdx + 1);
    }
  } catch (VMError&) {
    // Errors before the first instruction, such as a wrong argument count, and errors from natives
    // get here. One that was already reported is skipped by the handler's own check.
    if (raiseerror) CallErrorHandler(lastError);
    stack[static_cast<size_t>(fnIdx)] = fn;
    PopTo(fnIdx + 1);
    e = Exec::Failed;
  }
  // Frames, stack and state stay exactly as they are, since Wakeup continues from them.
  if (e == Exec::Suspended) return e;
  if (outermost) state = SQ_VMSTATE_IDLE;
  ReleaseAfterOutOfMemory();
  return e;
}

// Continues after a suspension recorded by NoteSuspension. The resumed value becomes the result of
// the native call that suspended, and the frame's stored instruction pointer already lies behind
// that call.
Exec VM::Wakeup(Value resumed, Value& result, bool raiseerror) {
  PopTo(suspendTop);
  stack[static_cast<size_t>(suspendSlot)] = std::move(resumed);
  state = SQ_VMSTATE_RUNNING;
  reportedError.SetNull();
  Exec e = Execute(suspendBoundary, result, raiseerror);
  if (e == Exec::Suspended) return e;
  state = SQ_VMSTATE_IDLE;
  ReleaseAfterOutOfMemory();
  return e;
}

// Runs a generator until its next yield or its end, in a run of its own on the current top of the
// stack. The two outcomes both arrive as Exec::Done; the generator's state tells them apart.
Value VM::Resume(const Value& genValue) {
  if (genValue.type != T::Generator) Raise("trying to resume a '%s',only genenerator can be resumed",
                                           TypeName(genValue.type));
  Generator* g = genValue.gen();
  if (heap.runDepth >= kMaxNestedRuns) Raise("stack overflow");
  if (g->state == Generator::Dead) Raise("resuming dead generator");
  if (g->state == Generator::Running) Raise("resuming active generator");
  Closure* cl = g->closure.clo();
  FuncProto* p = cl->fp();
  int32_t fnIdx = top;
  Reserve(static_cast<int32_t>(g->stack.size()) + p->stacksize + 8);
  stack[static_cast<size_t>(top++)] = g->closure;
  int32_t base = top;
  // The full saved extent is moved back, and the PopTo below then lowers top to the height that
  // was in use at the yield.
  for (auto& v : g->stack) stack[static_cast<size_t>(top++)] = std::move(v);
  g->stack.clear();
  PopTo(base + g->sp);
  Frame fr;
  fr.cl = cl;
  fr.ip = p->code.data() + g->pc;
  fr.base = base;
  // Boundary makes Run return to this call when the frame leaves; GeneratorFrame lets yields work
  // and marks the generator dead when the frame ends for good.
  fr.flags = Frame::Boundary | Frame::GeneratorFrame;
  fr.gen = genValue;
  frames.push_back(std::move(fr));
  // Set before the body runs, so a generator that resumes itself gets an error instead of a second
  // frame on the same saved state.
  g->state = Generator::Running;
  // Saved traps are relative to the old base: one stored as 3 becomes stack height 53 when the
  // frame now starts at 50.
  for (auto& [rel, handler] : g->traps)
    traps.push_back(Trap{static_cast<int32_t>(frames.size()) - 1, base + rel, handler});
  g->traps.clear();
  Value r;
  ++noSuspend;
  // Not reported from here: the error is thrown again below and belongs to the run that resumed
  // the generator.
  Exec e = Execute(static_cast<int32_t>(frames.size()) - 1, r, false);
  --noSuspend;
  PopTo(fnIdx);
  if (e != Exec::Done) {
    // An error ends the generator, so it cannot be resumed in the middle of what failed.
    g->state = Generator::Dead;
    throw VMError{};
  }
  return r;
}

namespace {
// Declared ahead of its definition for ArithField below. It yields null when the plain write does
// not apply.
inline Value* SetTarget(const Value& obj, const Value& key, const Instr* at);
}

// Kept out of the interpreter loop (as Catch below), so that the loop's own code stays as compact as it was.
[[gnu::noinline]] Value VM::ArithField(const Value& obj, const Value& key, const Value& val, uint8_t op, bool rootFallback) {
  // Numbers in a slot the container already has are worked on where they are.
  if (Value* p = op <= OP_MUL ? SetTarget(obj, key, nullptr) : nullptr) {
    // Only addition, subtraction and multiplication get here with a slot. Both operands must have
    // the same type; a mix such as integer and float goes through Arith, which converts.
    if (p->type == T::Integer && val.type == T::Integer) {
      p->i = op == OP_ADD ? WrapAdd(p->i, val.i) : op == OP_SUB ? WrapSub(p->i, val.i) : WrapMul(p->i, val.i);
      return *p;
    }
    if (p->type == T::Float && val.type == T::Float) {
      p->f = op == OP_ADD ? p->f + val.f : op == OP_SUB ? p->f - val.f : p->f * val.f;
      return *p;
    }
  }
  // The general way reads, computes and writes as three steps, so _get, the operator's metamethod
  // and _set each get their turn.
  Value cur;
  if (!Get(obj, key, cur, rootFallback)) Raise("the index '%s' does not exist", ToStdString(key).c_str());
  Value r = Arith(op, cur, val);
  Set(obj, key, r, rootFallback);
  return r;
}

// Hands an error to the script's handler and swallows whatever the handler itself raises. A
// handler already running is not entered again.
void VM::CallErrorHandler(const Value& err) {
  if (errorHandler.IsNull() || inErrorHandler) return;
  // One error may pass through several nested runs on its way out; remembering the value keeps it
  // from being reported by each of them.
  if (!reportedError.IsNull() && RawEqual(reportedError, err)) return;
  reportedError = err;
  inErrorHandler = true;
  // The handler may raise and catch errors of its own, so the original is put back for the code
  // that is still unwinding.
  Value savedError = lastError;
  const bool savedFromBound = lastErrorFromMemoryBound;
  try {
    Value args[2] = {root, err};
    CallValue(errorHandler, args, 2);
  } catch (VMError&) {
  }
  lastError = savedError;
  lastErrorFromMemoryBound = savedFromBound;
  inErrorHandler = false;
}

// Calls the hook with root as `this`, then the event letter, source, line and function name. An
// error in the hook passes to the hooked code after the flag is reset, or hooks would stay off
// from then on.
void VM::CallDebugHook(int event, FuncProto* p, int32_t line) {
  // The hook's own code is not reported, or every hooked line would call the hook again.
  inDebugHook = true;
  Value args[5] = {root, Value::Int(event), p->source, Value::Int(line), p->name};
  try {
    CallValue(debugHook, args, 5, false);
  } catch (VMError&) {
    inDebugHook = false;
    throw;
  }
  inDebugHook = false;
}

[[gnu::noinline]] bool VM::Catch(int32_t boundary, const Value& err) {
  // Traps older than the boundary frame belong to a run further out. They are left alone, and that
  // run catches the error when it arrives there.
  if (traps.empty() || traps.back().frame < boundary) return false;
  Trap t = traps.back();
  // A trap serves once: an error inside its handler goes to the next one out.
  traps.pop_back();
  while (static_cast<int32_t>(frames.size()) - 1 > t.frame) {
    // A generator whose frame is thrown away cannot be continued.
    if (frames.back().flags & Frame::GeneratorFrame) frames.back().gen.gen()->state = Generator::Dead;
    frames.pop_back();
  }
  // Restores the stack height at which the try began and puts the error on top, which is where the
  // handler's code looks for it.
  PopTo(t.sp);
  Push(err);
  frames.back().ip = t.handler;
  // Caught: the next error is a new one for the handler even if it is the same value, and whatever fails
  // later was not stopped by what this caught.
  reportedError.SetNull();
  lastErrorFromMemoryBound = false;
  return true;
}

// Runs the frame at index `boundary`, which must already be pushed, and all that it calls. A
// caught error goes round the loop: the frame now points at the handler and Run starts again from
// there. On failure the frames from boundary up are gone and the error is in lastError.
Exec VM::Execute(int32_t boundary, Value& result, bool raiseerror) {
  ++execDepth;
  // Counts the runs of each VM on this heap together, since they all use the same C++ stack.
  ++heap.runDepth;
  struct RunDepth {
    Heap& h;
    ~RunDepth() { --h.runDepth; }
  } runDepthGuard{heap};
  for (;;) {
    try {
      // The loop with hook checks is a separate instance of the template, so running without a
      // hook costs no test per instruction. Rehook means a hook was installed meanwhile, and the
      // same frame continues in the other instance.
      Exec r = debugHook.IsNull() ? Run<false>(boundary, result) : Run<true>(boundary, result);
      if (r == Exec::Rehook) continue;
      --execDepth;
      return r;
    } catch (VMError&) {
      // Kept in a local, because the handler and the release of values below may set lastError
      // again.
      Value err = lastError;
      // The loop keeps its stack height in a register; everything up to the frame's extent is dead now.
      if (!frames.empty() && frames.back().cl) {
        // Raising top to the frame's full extent lets the following PopTo release values pushed
        // since the height was last stored. With base 10 and stacksize 20, top goes from perhaps
        // 12 to 30.
        int32_t hi = frames.back().base + frames.back().cl->fp()->stacksize;
        if (hi > static_cast<int32_t>(stack.size())) hi = static_cast<int32_t>(stack.size());
        if (hi > top) top = hi;
      }
      if (Catch(boundary, err)) continue;
      // An error leaving a run is reported here, while its frames still exist. A nested run (a metamethod, a
      // callback of call or sort) started while a `try` was open further out does not report: that try
      // catches the error.
      if (raiseerror) CallErrorHandler(err);
      // Read before the loop removes the frame it comes from.
      int32_t newTop = frames[static_cast<size_t>(boundary)].base;
      while (static_cast<int32_t>(frames.size()) > boundary) {
        if (frames.back().flags & Frame::GeneratorFrame) frames.back().gen.gen()->state = Generator::Dead;
        frames.pop_back();
      }
      while (!traps.empty() && traps.back().frame >= boundary) traps.pop_back();
      PopTo(newTop);
      lastError = err;
      --execDepth;
      return Exec::Failed;
    }
  }
}

namespace {

// In an instruction's c operand: the slot it remembers is one of a class's members, not a table's own slot.
constexpr uint32_t kMemberHint = 0x8000;

// A table's slot for a key, with the slot an instruction last found its key at as the first guess: its c
// operand holds that slot number plus one (0: none yet). A table keeps its slots where they are until a
// removal packs them, and holds each key once, so a slot that still holds the very same key string is that
// key's slot; any other case is looked up as usual and remembered. `at` is null where there is no
// instruction to remember with.
[[gnu::always_inline]] inline int32_t FindAt(const Table* t, const Value& key, const Instr* at) {
  if (at != nullptr && key.type == T::String) {
    const uint32_t hint = at->c;  // a member hint read as a slot number is checked by its key like any other
    if (hint != 0 && hint <= t->slots.size()) {
      const Value& k = t->slots[hint - 1].key;
      // Comparing the string object's address is enough for a hit. A different string object with
      // the same text merely misses here and is found by the lookup below.
      if (k.type == T::String && k.o == key.o) return static_cast<int32_t>(hint - 1);
    }
    const int32_t e = t->Find(key);
    // Slot numbers of 0x7FFF and above are not remembered: the stored value, slot plus one, has to
    // stay clear of the kMemberHint bit. Slot 5 is stored as 6.
    if (e >= 0 && e < 0x7FFF) const_cast<Instr*>(at)->c = static_cast<uint16_t>(e + 1);
    return e;
  }
  return t->Find(key);
}

// The plain lookups the interpreter loop tries before the general protocol: a table's own slot, an instance's
// field or its class's member, an array element. On success `obj` is replaced by the value. `at`: the
// instruction whose c operand remembers the slot (see FindAt), or null.
inline bool GetFast(Value& obj, const Value& key, const Instr* at = nullptr) {
  const Value* found = nullptr;
  switch (obj.type) {
    case T::Table: {
      Table* t = obj.tab();
      // Looks at the table itself only. Delegates, built-in methods and _get are left to Get when
      // this misses.
      int32_t e = FindAt(t, key, at);
      if (e < 0) return false;
      found = &t->slots[static_cast<size_t>(e)].val;
      break;
    }
    case T::Instance: {
      Instance* in = obj.ins();
      Class* c = in->cls.type == T::Class ? in->cls.cls() : nullptr;
      const uint32_t hint = at != nullptr ? at->c : 0;
      if ((hint & kMemberHint) != 0 && c != nullptr && c->locked && key.type == T::String) {
        // The instruction last found a member no instance of its class has as a field (a method): if the
        // slot still holds the key, no field can hide it.
        const uint32_t slot = (hint & ~kMemberHint) - 1;
        Table* members = c->members.tab();
        if (slot < members->slots.size() && slot < c->fieldSlot.size() && c->fieldSlot[slot] == 0) {
          const Value& k = members->slots[slot].key;
          if (k.type == T::String && k.o == key.o) {
            found = &members->slots[slot].val;
            break;
          }
        }
      }
      Table* fields = in->fields.tab();
      // A member hint is not passed on, as it says nothing about the fields table.
      int32_t e = FindAt(fields, key, (hint & kMemberHint) != 0 ? nullptr : at);
      if (e >= 0) {
        // This object has the key as a field, so the instruction switches from the member hint to
        // a field hint.
        if ((hint & kMemberHint) != 0 && key.type == T::String && e < 0x7FFF)
          const_cast<Instr*>(at)->c = static_cast<uint16_t>(e + 1);
        found = &fields->slots[static_cast<size_t>(e)].val;
        break;
      }
      if (c == nullptr) return false;
      Table* members = c->members.tab();
      e = members->Find(key);
      if (e < 0) return false;
      // Remembered only for a locked class and a member that is no field. Otherwise a field of the
      // same name could exist in another instance and would be hidden by the shortcut.
      if (at != nullptr && key.type == T::String && c->locked && static_cast<size_t>(e) < c->fieldSlot.size() &&
          c->fieldSlot[static_cast<size_t>(e)] == 0 && e < 0x7FFF)
        const_cast<Instr*>(at)->c = static_cast<uint16_t>(kMemberHint | static_cast<uint32_t>(e + 1));
      found = &members->slots[static_cast<size_t>(e)].val;
      break;
    }
    case T::Array: {
      if (key.type != T::Integer) return false;
      auto& items = obj.arr()->items;
      // A miss is not an error yet: the caller goes to Get, which decides.
      if (key.i < 0 || static_cast<size_t>(key.i) >= items.size()) return false;
      found = &items[static_cast<size_t>(key.i)];
      break;
    }
    default:
      return false;
  }
  obj = *found;  // the new value is taken before the container is let go
  VM::DerefWeak(obj);
  return true;
}

// A table's own slot, an instance's field or an array element that already exists.
inline Value* SetTarget(const Value& obj, const Value& key, const Instr* at = nullptr) {
  // Null sends the caller to VM::Set or Arith, where delegates, metamethods, the root table and
  // errors are dealt with. The pointer is good only until the container changes.
  switch (obj.type) {
    case T::Table: {
      const int32_t e = FindAt(obj.tab(), key, at);
      return e < 0 ? nullptr : &obj.tab()->slots[static_cast<size_t>(e)].val;
    }
    case T::Instance: {
      Table* fields = obj.ins()->fields.tab();
      const int32_t e = FindAt(fields, key, at);
      return e < 0 ? nullptr : &fields->slots[static_cast<size_t>(e)].val;
    }
    case T::Array: {
      if (key.type != T::Integer) return nullptr;
      auto& items = obj.arr()->items;
      if (key.i < 0 || static_cast<size_t>(key.i) >= items.size()) return nullptr;
      return &items[static_cast<size_t>(key.i)];
    }
    default: return nullptr;
  }
}

}  // namespace

namespace {

// x cmp y for the comparison of a fused compare-and-jump (OP_EQ, OP_NE, OP_LT, OP_LE, OP_GT, OP_GE).
// The usual loop test comes first; the others are read from a word of bits without a branch. (Written as
// one chain of tests, GCC makes them a jump table: an indirect jump on every turn of a loop.)
static_assert(OP_NE == OP_EQ + 1 && OP_LT == OP_EQ + 2 && OP_LE == OP_EQ + 3 && OP_GT == OP_EQ + 4 &&
              OP_GE == OP_EQ + 5);
[[gnu::always_inline]] inline bool IntTest(uint8_t cmp, int32_t x, int32_t y) {
  if (cmp == OP_LT) [[likely]]
    return x < y;
  // Three bits a comparison, from OP_EQ on: whether it holds when x < y, x == y and x > y.
  constexpr uint32_t kHolds = 02 | 05 << 3 | 01 << 6 | 03 << 9 | 04 << 12 | 06 << 15;
  const uint32_t order = static_cast<uint32_t>(x >= y) + static_cast<uint32_t>(x > y);
  // For 3 <= 3, order is 1 and cmp - OP_EQ is 3, so bit 10 is read; 03 << 9 sets bits 9 and 10,
  // and the answer is true. For 4 <= 3, order is 2 and bit 11 is clear.
  return (kHolds >> (3 * ((cmp - OP_EQ) & 7u) + order)) & 1;
}

// Whether a three-way comparison's result c (<0, 0, >0) satisfies an ordering comparison.
inline bool OrderHolds(uint8_t cmp, int32_t c) {
  return cmp == OP_LT ? c < 0 : cmp == OP_LE ? c <= 0 : cmp == OP_GT ? c > 0 : c >= 0;
}

// The slot a store into local container `obj` at local key `key` may write at once: an existing array
// element or table slot.
[[gnu::always_inline]] inline Value* LocalSetTarget(Value& obj, const Value& key) {
  // No slot number is remembered for these stores, as the instruction's c operand already names
  // the container's local.
  if (obj.type == T::Array && key.type == T::Integer && key.i >= 0 &&
      static_cast<size_t>(key.i) < obj.arr()->items.size())
    return &obj.arr()->items[static_cast<size_t>(key.i)];
  if (obj.type == T::Table) return obj.tab()->GetPtr(key);
  return nullptr;
}

}  // namespace

// Handles callees that are not script functions for OP_CALL. True is returned only when a native
// suspended. On false either the result is in place or a constructor's frame was pushed, and the
// loop just continues with the last frame.
bool VM::CallOther(int32_t fnIdx, int32_t nargs) {
  Value* fn = &stack[static_cast<size_t>(fnIdx)];
  switch (fn->type) {
    case T::NativeClosure:
      return CallNative(fn->ncl(), fnIdx, nargs);
    case T::Class: {
      // The slot is about to receive the constructor, so the class needs a reference of its own
      // here.
      Value cls = *fn;
      MaybeCollect();
      Value inst = NewInstance(cls);
      Value ctor;
      stack[static_cast<size_t>(fnIdx + 1)] = inst;
      if (cls.cls()->members.tab()->Get(s_constructor, ctor) && ctor.type == T::Closure) {
        stack[static_cast<size_t>(fnIdx)] = ctor;
        // A scripted constructor runs in the current loop rather than in a nested run, so objects
        // that create objects do not use up the C++ stack. The Ctor flag makes LeaveFrame return
        // the instance.
        EnterClosure(ctor.clo(), fnIdx, nargs, Frame::Ctor);
      } else {
        CallNested(fnIdx, nargs);
      }
      return false;
    }
    default:
      CallNested(fnIdx, nargs);
      return false;
  }
}

// Keeps the three things Wakeup needs: the slot waiting for a value, the stack height and the
// frame at which the run ends.
void VM::NoteSuspension(int32_t fnIdx, int32_t boundary) {
  state = SQ_VMSTATE_SUSPENDED;
  suspendSlot = fnIdx;
  suspendTop = top;
  suspendBoundary = boundary;
}

// Replaces the running frame by the callee's, so a chain of tail calls uses constant stack. False
// means nothing has been changed and the caller makes an ordinary call.
bool VM::TailCall(int32_t nargs) {
  Frame* f = &frames.back();
  Value* fn = stack.data() + top - nargs - 1;
  int32_t fi = static_cast<int32_t>(frames.size()) - 1;
  // The frame cannot be given up while something depends on it: a constructor must return its
  // `this`, a generator frame holds its generator, and an open trap refers to the frame by index.
  if (fn->type != T::Closure || (f->flags & (Frame::Ctor | Frame::GeneratorFrame)) ||
      (!traps.empty() && traps.back().frame >= fi))
    return false;
  FuncProto* p = fn->clo()->fp();
  bool argsOk = nargs == p->nparams || (nargs < p->nparams && nargs >= p->nparams - p->ndefaults) ||
                (p->varargs && nargs > p->nparams);
  int32_t dst = f->base - 1;
  // Only when the call cannot fail on entry: the caller's frame is gone once the callee's is made.
  if (!argsOk || p->generator ||
      static_cast<size_t>(dst) + static_cast<size_t>(nargs) + static_cast<size_t>(p->stacksize) + 64 >= kMaxStack)
    return false;
  // If the replaced frame ended the run, its successor has to end it too.
  uint8_t flags = f->flags & Frame::Boundary;
  Value* d = stack.data() + dst;
  // The source lies above the target, so copying upwards is sound. With base 20, the callee at 30
  // and two arguments, slots 30 to 32 go to 19 to 21 and top becomes 22.
  for (int32_t k = 0; k <= nargs; ++k) d[k] = std::move(fn[k]);
  PopTo(dst + nargs + 1);
  frames.pop_back();
  EnterClosure(stack[static_cast<size_t>(dst)].clo(), dst, nargs, flags);
  return true;
}

void VM::ReportReturn() {
  const Frame& f = frames.back();
  FuncProto* fp = f.cl->fp();
  // The instruction pointer has already moved past the return, so one is taken off to get the line
  // of the return itself.
  CallDebugHook('r', fp, fp->LineAt(static_cast<int32_t>(f.ip - fp->code.data()) - 1));
}

// Removes the last frame. True means it was the boundary of this run and ret stays with the
// caller; false means ret was stored in the callee's slot, which is now the top of the stack.
[[gnu::always_inline]] inline bool VM::LeaveFrame(Value& ret) {
  Frame* f = &frames.back();
  // Copied out because the frame is gone by the time the flags are tested for the last time.
  uint8_t fl = f->flags;
  int32_t base = f->base;
  // Slot `base` holds `this`; it has to be read before PopTo releases it.
  if (fl & Frame::Ctor) ret = stack[static_cast<size_t>(base)];
  int32_t fi = static_cast<int32_t>(frames.size()) - 1;
  while (!traps.empty() && traps.back().frame >= fi) traps.pop_back();
  if (fl & Frame::GeneratorFrame) f->gen.gen()->state = Generator::Dead;
  PopTo(base);
  frames.pop_back();
  if (fl & Frame::Boundary) return true;
  stack[static_cast<size_t>(base - 1)] = std::move(ret);
  return false;
}

// Finds a method without running script code. False is no verdict: the caller goes on to Get. For
// an instance the class is searched first, but a field of the same name wins and makes this fail.
[[gnu::always_inline]] inline bool VM::FindMethod(const Value& obj, const Value& key, Value& fn) {
  if (obj.type == T::Table) {
    int32_t e = obj.tab()->Find(key);
    if (e < 0) return false;
    fn = obj.tab()->slots[static_cast<size_t>(e)].val;
    DerefWeak(fn);
    return true;
  }
  if (obj.type == T::Instance) {
    Class* c = obj.ins()->cls.cls();
    if (c && c->members.tab()->Get(key, fn) && obj.ins()->fields.tab()->Find(key) < 0) {
      DerefWeak(fn);
      return true;
    }
  }
  return false;
}

// Kept out of the interpreter loop, as everything below that the loop calls only now and then.
[[gnu::noinline]] void VM::MakeClass(uint8_t flags) {
  // Builds a class from what lies on the stack: flag 2 says attributes are on top, flag 1 that a
  // base class lies below them, so they are taken in that order. The class replaces them.
  MaybeCollect();
  auto* c = new Class(&heap);
  Value cv(c);
  c->members = NewTable();
  c->fieldNames = NewArray();
  c->memberAttributes = NewTable();
  if (flags & 2) c->attributes = std::move(stack[static_cast<size_t>(--top)]);
  if (flags & 1) {
    Value base = std::move(stack[static_cast<size_t>(--top)]);
    if (base.type != T::Class) Raise("trying to inherit from a %s", TypeName(base.type));
    c->base = base;
    Class* bc = base.cls();
    // Members are copied down into the new class, so a lookup needs no walk along the bases.
    // Members given to the base afterwards are not seen here.
    for (auto& s : bc->members.tab()->slots)
      if (!s.key.IsNull()) c->members.tab()->Set(s.key, s.val);
    for (auto& s : bc->memberAttributes.tab()->slots)
      if (!s.key.IsNull()) c->memberAttributes.tab()->Set(s.key, s.val);
    // The inherited field names come along, so instances of this class get the base's fields too.
    c->fieldNames.arr()->items = bc->fieldNames.arr()->items;
    Value hook;
    // The base is told of its new subclass, which is passed as `this` together with its
    // attributes. This happens before the subclass's own members are added.
    if (bc->members.tab()->Get(s_inherited, hook) && hook.type != T::Null) {
      Value args[2] = {cv, c->attributes};
      CallValue(hook, args, 2);
    }
  }
  stack[static_cast<size_t>(top++)] = std::move(cv);
}

// Advances an iteration kept in four neighbouring slots: container, position, current key, current
// value. Call means script code has to run, which is left to ForeachCall so that the plain cases
// need no stored stack height.
[[gnu::always_inline]] inline VM::ForeachStep VM::ForeachNext(Value* slots, Value& nexti) {
  Value& cont = slots[0];
  // The position starts as a non-integer, which counts as 0.
  int32_t pos = slots[1].type == T::Integer ? slots[1].i : 0;
  // The object chooses its own iteration: _nexti(previous key) gives the next key, null at the end.
  if ((cont.type == T::Table || cont.type == T::Instance) && GetMeta(cont, s_nexti, nexti)) return ForeachStep::Call;
  switch (cont.type) {
    case T::Table:
    case T::Instance:
    case T::Class: {
      Table* t = cont.type == T::Table ? cont.tab()
                 : cont.type == T::Instance ? cont.ins()->fields.tab() : cont.cls()->members.tab();
      int32_t e = t->NextSlot(pos);
      if (e < 0) return ForeachStep::Done;
      slots[2] = t->slots[static_cast<size_t>(e)].key;
      slots[3] = t->slots[static_cast<size_t>(e)].val;
      DerefWeak(slots[3]);
      // Stores the slot after the one delivered, so empty slots already passed are not examined
      // again.
      slots[1] = Value::Int(e + 1);
      return ForeachStep::Next;
    }
    case T::Array: {
      auto& items = cont.arr()->items;
      if (pos < 0 || static_cast<size_t>(pos) >= items.size()) return ForeachStep::Done;
      slots[2] = Value::Int(pos);
      slots[3] = items[static_cast<size_t>(pos)];
      DerefWeak(slots[3]);
      slots[1] = Value::Int(pos + 1);
      return ForeachStep::Next;
    }
    case T::String: {
      String* s = cont.str();
      if (pos < 0 || static_cast<uint32_t>(pos) >= s->len) return ForeachStep::Done;
      slots[2] = Value::Int(pos);
      slots[3] = Value::Int(static_cast<signed char>(s->data[pos]));
      slots[1] = Value::Int(pos + 1);
      return ForeachStep::Next;
    }
    case T::Generator:
      return cont.gen()->state == Generator::Dead ? ForeachStep::Done : ForeachStep::Call;
    default:
      Raise("cannot iterate %s", TypeName(cont.type));
  }
}

// Does the iteration steps that run script code. That code may move the stack, so `slots` is
// worked out again afterwards before results are written.
[[gnu::noinline]] VM::ForeachStep VM::ForeachCall(int32_t slot, const Value& nexti) {
  Value* slots = stack.data() + frames.back().base + slot;
  if (slots[0].type == T::Generator) {
    int32_t pos = slots[1].type == T::Integer ? slots[1].i : 0;
    Value g = slots[0];
    Value r = Resume(g);
    // Dead after resuming means the body finished instead of yielding, so its return value is not
    // delivered as an element.
    if (g.gen()->state == Generator::Dead) return ForeachStep::Done;
    slots = stack.data() + frames.back().base + slot;
    // A generator has no keys of its own; the number of values delivered before this one stands
    // in.
    slots[2] = Value::Int(pos);
    slots[3] = std::move(r);
    slots[1] = Value::Int(pos + 1);
    return ForeachStep::Next;
  }
  // With _nexti the position slot holds the previous key instead of a number.
  Value self = slots[0], prev = slots[1], key, val;
  Value args[2] = {self, prev};
  key = CallValue(nexti, args, 2);
  if (key.IsNull()) return ForeachStep::Done;
  if (!Get(self, key, val, false)) Raise("the index '%s' does not exist", ToStdString(key).c_str());
  slots = stack.data() + frames.back().base + slot;
  slots[1] = key;
  slots[2] = key;
  slots[3] = val;
  return ForeachStep::Next;
}

// Used when the loop variable is no integer. Bit 0x80 of flags means count down and the low seven
// bits are the comparison. The variable is addressed by index each time, since Arith may run a
// metamethod and move the stack.
[[gnu::noinline]] bool VM::ForLoopStep(int32_t slot, uint8_t flags, int32_t limit) {
  // The general step and comparison, as the separate instructions would do them.
  uint8_t cmp = flags & 0x7F;
  Value old = stack[static_cast<size_t>(frames.back().base + slot)];
  Value r = Arith((flags & 0x80) ? OP_SUB : OP_ADD, old, Value::Int(1));
  stack[static_cast<size_t>(frames.back().base + slot)] = r;
  if (cmp == OP_EQ || cmp == OP_NE) return Equal(r, Value::Int(limit)) == (cmp == OP_EQ);
  return OrderHolds(cmp, Compare(r, Value::Int(limit)));
}

// Interprets from the last frame until the boundary frame leaves, a native suspends or a hook
// appears. Script calls do not recurse: they push a frame and the loop carries on with it. The
// frame at boundary must carry the Boundary flag, or its return would not end the run.
template <bool kHooked>
Exec VM::Run(int32_t boundary, Value& result) {
  // The instruction pointer lives in a local while the loop runs; SYNC() stores it (and the stack height)
  // before anything that may look at the frame, RELOAD() takes both back after frames or the stack moved.
  // Slots at and above `sp` never hold a reference, so pushing a plain value needs no release.
  Frame* f = &frames.back();
  Value* B = stack.data() + f->base;
  Value* sp = stack.data() + top;
  const Value* K = f->cl->fp()->constants.data();
  const Instr* ip = f->ip;
#define SYNC() (f->ip = ip, top = static_cast<int32_t>(sp - stack.data()))
#define RELOAD()                                  \
  do {                                            \
    f = &frames.back();                           \
    B = stack.data() + f->base;                   \
    sp = stack.data() + top;                      \
    K = f->cl->fp()->constants.data();            \
    ip = f->ip;                                   \
  } while (0)
// Nulling the slot releases its reference and keeps the rule for slots above the height, which the
// raw pushes below depend on.
#define POP1() ((--sp)->SetNull())
#define PUSH_INT(x) (sp->type = T::Integer, sp->i = (x), ++sp)
// Writes type and payload directly and raises the reference count by hand. The old content is not
// released, which is correct only because a free slot holds no reference.
#define PUSH_COPY(v)                    \
  do {                                  \
    const Value& src_ = (v);            \
    sp->type = src_.type;               \
    sp->o = src_.o;                     \
    if (src_.IsRef()) ++src_.o->rc;     \
    ++sp;                               \
  } while (0)
  // An error thrown from anywhere in the loop leaves the frame's instruction pointer where it stopped, for
  // the error report and the debugger; the frame that was running is the last one then.
  // The unhooked loop jumps from the end of one instruction straight to the next one's code (one indirect
  // jump per instruction, each predicted on its own); the hooked one goes round the loop for its checks.
  static const void* const kLabels[OP_COUNT] = {
      &&L_OP_LOADNULL,
      &&L_OP_LOADTRUE,
      &&L_OP_LOADFALSE,
      &&L_OP_LOADINT,
      &&L_OP_LOADFLOAT,
      &&L_OP_LOADK,
      &&L_OP_LOADROOT,
      &&L_OP_LOADLOCAL,
      &&L_OP_STORELOCAL,
      &&L_OP_MOVELOCAL,
      &&L_OP_LOADOUTER,
      &&L_OP_STOREOUTER,
      &&L_OP_POP,
      &&L_OP_POPN,
      &&L_OP_DUP,
      &&L_OP_DUP2,
      &&L_OP_GET,
      &&L_OP_GETK,
      &&L_OP_SET,
      &&L_OP_NEWSLOT,
      &&L_OP_DELETE,
      &&L_OP_PREPCALL,
      &&L_OP_PREPCALLK,
      &&L_OP_CALL,
      &&L_OP_RETURN,
      &&L_OP_ADD,
      &&L_OP_SUB,
      &&L_OP_MUL,
      &&L_OP_DIV,
      &&L_OP_MOD,
      &&L_OP_BAND,
      &&L_OP_BOR,
      &&L_OP_BXOR,
      &&L_OP_SHL,
      &&L_OP_SHR,
      &&L_OP_USHR,
      &&L_OP_EQ,
      &&L_OP_NE,
      &&L_OP_LT,
      &&L_OP_LE,
      &&L_OP_GT,
      &&L_OP_GE,
      &&L_OP_CMP3,
      &&L_OP_NEG,
      &&L_OP_NOT,
      &&L_OP_BNOT,
      &&L_OP_IN,
      &&L_OP_INSTANCEOF,
      &&L_OP_TYPEOF,
      &&L_OP_CLONE,
      &&L_OP_JMP,
      &&L_OP_JZ,
      &&L_OP_AND,
      &&L_OP_OR,
      &&L_OP_NEWTABLE,
      &&L_OP_NEWARRAY,
      &&L_OP_APPEND,
      &&L_OP_TABLESET,
      &&L_OP_CLOSURE,
      &&L_OP_NEWCLASS,
      &&L_OP_CLASSSLOT,
      &&L_OP_INCL,
      &&L_OP_INCO,
      &&L_OP_INCF,
      &&L_OP_FOREACH,
      &&L_OP_TRY,
      &&L_OP_POPTRAP,
      &&L_OP_THROW,
      &&L_OP_VARGC,
      &&L_OP_VARGV,
      &&L_OP_YIELD,
      &&L_OP_RESUME,
      &&L_OP_DELEGATE,
      &&L_OP_GETPARENT,
      &&L_OP_GETBASE,
      &&L_OP_ARITHL,
      &&L_OP_ARITHLL,
      &&L_OP_ADDI,
      &&L_OP_GETLL,
      &&L_OP_JNZ,
      &&L_OP_JCMP,
      &&L_OP_JCMPLK,
      &&L_default,
      &&L_OP_SETLL,
      &&L_OP_TAILCALL,
      &&L_OP_FORLOOP,
      &&L_OP_SWAP,
      &&L_OP_ARITHF,
      &&L_OP_ARITHLK};
// `continue` has to reach the interpreter's own loop, so this cannot be used inside an inner loop
// of an instruction.
#define NEXT()               \
  if constexpr (kHooked) {   \
    continue;                \
  } else {                   \
    in = ip++;               \
    goto* kLabels[in->op];   \
  }
  // The step budget (the host's runaway guard) is counted per instruction in the hooked loop; here only at
  // backward jumps and calls, which every runaway script keeps passing.
#define BUDGET()                                              \
  if constexpr (!kHooked) {                                   \
    if (heap.stepBudget >= 0) {                               \
      if (heap.stepBudget == 0) [[unlikely]] {                \
        SYNC();                                               \
        if (!BudgetSpent()) Raise("step budget exhausted");   \
        RELOAD();                                             \
      }                                                       \
      --heap.stepBudget;                                      \
    }                                                         \
  }
// The offset counts from the current ip, which is already past the instruction. It is read before
// BUDGET, which may reload the registers. Forward jumps cost no budget, since they cannot repeat
// code on their own.
#define JUMP(off)            \
  do {                       \
    int32_t off_ = (off);    \
    if (off_ < 0) {          \
      BUDGET();              \
    }                        \
    ip += off_;              \
  } while (0)
  // Lives outside the loop because NEXT sets it and then jumps straight into an instruction's
  // code.
  const Instr* in = nullptr;
  try {
  for (;;) {
    if (kHooked && heap.stepBudget >= 0) {
      if (heap.stepBudget == 0) {
        SYNC();
        if (!BudgetSpent()) Raise("step budget exhausted");
        RELOAD();
      }
      --heap.stepBudget;
    }
    if (kHooked && !debugHook.IsNull() && !inDebugHook) {
      FuncProto* fp = f->cl->fp();
      int32_t line = fp->LineAt(static_cast<int32_t>(ip - fp->code.data()));
      // A negative hookLine marks a frame whose call has not been announced. Setting it to 0 first
      // makes the call event happen once and lets the next test see a change of line.
      if (f->hookLine < 0) {
        f->hookLine = 0;
        SYNC();
        CallDebugHook('c', fp, line);
        RELOAD();
      }
      // Reports a line when it differs from the last one reported, not for each instruction on it.
      if (fp->debugInfo && line != f->hookLine) {
        f->hookLine = line;
        SYNC();
        CallDebugHook('l', fp, line);
        RELOAD();
      }
    }
    in = ip++;
    // The unhooked loop comes through the switch for its first instruction and then uses the
    // labels, which therefore have to sit right at their cases.
    switch (in->op) {
      case OP_LOADNULL: L_OP_LOADNULL: (sp++)->type = T::Null; NEXT();
      case OP_LOADTRUE: L_OP_LOADTRUE: sp->type = T::Bool; sp->b = true; ++sp; NEXT();
      case OP_LOADFALSE: L_OP_LOADFALSE: sp->type = T::Bool; sp->b = false; ++sp; NEXT();
      case OP_LOADINT: L_OP_LOADINT: PUSH_INT(in->a); NEXT();
      case OP_LOADFLOAT: L_OP_LOADFLOAT: {
        float fl;
        // The operand carries the float's bit pattern, so it is copied, not converted.
        std::memcpy(&fl, &in->a, 4);
        *sp++ = Value::Flt(fl);
      }
      NEXT();
      case OP_LOADK: L_OP_LOADK: PUSH_COPY(K[in->a]); NEXT();
      case OP_LOADROOT: L_OP_LOADROOT: *sp++ = root; NEXT();
      case OP_LOADLOCAL: L_OP_LOADLOCAL: PUSH_COPY(B[in->a]); NEXT();
      // Leaves the value on the stack as the result of the assignment; OP_MOVELOCAL takes it off
      // instead.
      case OP_STORELOCAL: L_OP_STORELOCAL: B[in->a] = sp[-1]; NEXT();
      case OP_MOVELOCAL: L_OP_MOVELOCAL: B[in->a] = std::move(*--sp); NEXT();
      case OP_LOADOUTER: L_OP_LOADOUTER: *sp++ = f->cl->outers[static_cast<size_t>(in->a)]; NEXT();
      case OP_STOREOUTER: L_OP_STOREOUTER: f->cl->outers[static_cast<size_t>(in->a)] = sp[-1]; NEXT();
      case OP_POP: L_OP_POP: POP1(); NEXT();
      case OP_POPN: L_OP_POPN:
        for (int32_t n = 0; n < in->a; ++n) POP1();
        NEXT();
      case OP_DUP: L_OP_DUP:
        *sp = sp[-1];
        ++sp;
        NEXT();
      case OP_DUP2: L_OP_DUP2:
        sp[0] = sp[-2];
        sp[1] = sp[-1];
        sp += 2;
        NEXT();
      case OP_GET: L_OP_GET:
      case OP_GETK: L_OP_GETK: {
        // The constant key makes it worth remembering a slot in this instruction, which is at ip -
        // 1. OP_GET takes its key from the stack and looks it up anew.
        if (in->op == OP_GETK) {
          if (GetFast(sp[-1], K[in->a], ip - 1)) {
            NEXT();
          }
        } else if (GetFast(sp[-2], sp[-1])) {
          POP1();
          NEXT();
        }
        {
          // Copies are needed from here on: Get may call _get, which can move the stack under a
          // reference.
          Value key = in->op == OP_GETK ? K[in->a] : sp[-1];
          if (in->op == OP_GET) POP1();
          Value o = sp[-1], r;
          SYNC();
          if (!Get(o, key, r, in->b != 0)) Raise("the index '%s' does not exist", ToStdString(key).c_str());
          RELOAD();
          sp[-1] = std::move(r);
        }
      }
      NEXT();
      case OP_SET: L_OP_SET: {
        if (Value* p = SetTarget(sp[-3], sp[-2])) {
          // The container is still held by its stack slot while the value goes in.
          *p = std::move(sp[-1]);
          --sp;
          POP1();
          // Bit 2 means the result is not wanted. The stack goes from container, key, value to
          // nothing, or else to the stored value alone.
          if (in->b & 2) {
            POP1();
          } else {
            sp[-1] = *p;
          }
          NEXT();
        }
        Value ov = sp[-3], kv = sp[-2], v = sp[-1];
        SYNC();
        Set(ov, kv, v, (in->b & 1) != 0);
        RELOAD();
        POP1();
        POP1();
        if (in->b & 2) {
          POP1();
        } else {
          sp[-1] = std::move(v);
        }
      }
      NEXT();
      case OP_NEWSLOT: L_OP_NEWSLOT: {
        Value o = sp[-3], k = sp[-2], v = sp[-1];
        // A _newslot metamethod runs on this stack: it must see the real height, and may move the stack.
        SYNC();
        NewSlot(o, k, v, false);
        RELOAD();
        POP1();
        POP1();
        sp[-1] = std::move(v);
      }
      NEXT();
      case OP_DELETE: L_OP_DELETE: {
        Value o = sp[-2], k = sp[-1];
        SYNC();
        Value old = Delete(o, k);
        RELOAD();
        POP1();
        sp[-1] = std::move(old);
      }
      NEXT();
      case OP_PREPCALL: L_OP_PREPCALL:
      case OP_PREPCALLK: L_OP_PREPCALLK: {
        if (in->op == OP_PREPCALLK && (sp[-1].type == T::Instance || sp[-1].type == T::Table)) {
          // obj -> method obj, with the lookup done on a copy pushed above.
          PUSH_COPY(sp[-1]);
          if (GetFast(sp[-2], K[in->a], ip - 1)) {
            NEXT();
          }
          POP1();
        }
        Value key = in->op == OP_PREPCALLK ? K[in->a] : sp[-1];
        if (in->op == OP_PREPCALL) POP1();
        Value o = sp[-1], fn;
        // The stack goes from the object, and the key for OP_PREPCALL, to function and object, so
        // that the object is already in place as `this` for the call.
        if (!FindMethod(o, key, fn)) {
          SYNC();
          if (!Get(o, key, fn, in->b != 0)) Raise("the index '%s' does not exist", ToStdString(key).c_str());
          RELOAD();
        }
        sp[-1] = std::move(fn);
        *sp++ = std::move(o);
      }
      NEXT();
      case OP_TAILCALL: L_OP_TAILCALL: {
        BUDGET();
        // With a hook active an ordinary call is made instead, so each function still has its own
        // frame to report on return.
        if constexpr (!kHooked) {
          SYNC();
          if (TailCall(in->a)) {
            RELOAD();
            NEXT();
          }
        }
      }
      [[fallthrough]];
      case OP_CALL: L_OP_CALL: {
        // A tail call that could not be made has already paid for this step above.
        if (in->op == OP_CALL) {
          BUDGET();
        }
        int32_t nargs = in->a;
        Value* fn = sp - nargs - 1;
        int32_t fnIdx = static_cast<int32_t>(fn - stack.data());
        SYNC();
        if (fn->type == T::Closure) {
          // Flag 0 means the result goes to fnIdx and this same loop continues. A generator
          // function pushes no frame, and RELOAD then picks up the unchanged one.
          EnterClosure(fn->clo(), fnIdx, nargs, 0);
        } else if (CallOther(fnIdx, nargs)) {
          // SYNC has stored the instruction pointer behind the call, which is where the run
          // continues after Wakeup.
          NoteSuspension(fnIdx, boundary);
          return Exec::Suspended;
        }
        RELOAD();
        // setdebughook is a native call: switch to the hooked loop right after it.
        if (!kHooked && !debugHook.IsNull()) {
          SYNC();
          return Exec::Rehook;
        }
      }
      NEXT();
      case OP_RETURN: L_OP_RETURN: {
        Value ret;
        if (in->b) ret = std::move(*--sp);
        // Reported before the frame is removed, because the event needs its function and line.
        if (kHooked && !debugHook.IsNull() && !inDebugHook) {
          SYNC();
          ReportReturn();
          RELOAD();
        }
        SYNC();
        if (LeaveFrame(ret)) {
          result = std::move(ret);
          return Exec::Done;
        }
        RELOAD();
      }
      NEXT();
      case OP_ADD: L_OP_ADD:
      case OP_SUB: L_OP_SUB:
      case OP_MUL: L_OP_MUL: {
        Value& a = sp[-2];
        Value& b = sp[-1];
        if (a.type == T::Integer && b.type == T::Integer) {
          a.i = in->op == OP_ADD ? WrapAdd(a.i, b.i) : in->op == OP_SUB ? WrapSub(a.i, b.i) : WrapMul(a.i, b.i);
          // Numbers hold no reference, so lowering the height is enough and no release is needed.
          // Mixed or other types fall through to the general code.
          --sp;
          NEXT();
        }
        if (a.type == T::Float && b.type == T::Float) {
          a.f = in->op == OP_ADD ? a.f + b.f : in->op == OP_SUB ? a.f - b.f : a.f * b.f;
          --sp;
          NEXT();
        }
        [[fallthrough]];
      }
      case OP_DIV: L_OP_DIV:
      case OP_MOD: L_OP_MOD:
      case OP_BAND: L_OP_BAND:
      case OP_BOR: L_OP_BOR:
      case OP_BXOR: L_OP_BXOR:
      case OP_SHL: L_OP_SHL:
      case OP_SHR: L_OP_SHR:
      case OP_USHR: L_OP_USHR: {
        Value a = sp[-2], b = sp[-1];
        SYNC();
        Value r = Arith(in->op, a, b);
        RELOAD();
        POP1();
        sp[-1] = std::move(r);
      }
      NEXT();
      case OP_EQ: L_OP_EQ:
      case OP_NE: L_OP_NE: {
        bool eq = Equal(sp[-2], sp[-1]);
        POP1();
        sp[-1] = Value::Bool(in->op == OP_EQ ? eq : !eq);
      }
      NEXT();
      case OP_LT: L_OP_LT:
      case OP_LE: L_OP_LE:
      case OP_GT: L_OP_GT:
      case OP_GE: L_OP_GE:
      case OP_CMP3: L_OP_CMP3: {
        int32_t c;
        if (sp[-2].type == T::Integer && sp[-1].type == T::Integer) {
          c = sp[-2].i < sp[-1].i ? -1 : sp[-2].i > sp[-1].i ? 1 : 0;
        } else {
          Value a = sp[-2], b = sp[-1];
          SYNC();
          c = Compare(a, b);
          RELOAD();
        }
        POP1();
        switch (in->op) {
          case OP_LT: sp[-1] = Value::Bool(c < 0); break;
          case OP_LE: sp[-1] = Value::Bool(c <= 0); break;
          case OP_GT: sp[-1] = Value::Bool(c > 0); break;
          case OP_GE: sp[-1] = Value::Bool(c >= 0); break;
          // _cmp may return any integer, so 7 is reduced to 1 for the three-way operator.
          default: sp[-1] = Value::Int(c < 0 ? -1 : c > 0 ? 1 : 0); break;
        }
      }
      NEXT();
      case OP_NEG: L_OP_NEG: {
        Value& a = sp[-1];
        if (a.type == T::Integer) {
          a.i = WrapSub(0, a.i);
        } else if (a.type == T::Float) {
          a.f = -a.f;
        } else {
          Value mm, o = a;
          SYNC();
          if (!GetMeta(o, s_unm, mm)) Raise("attempt to negate a %s", TypeName(o.type));
          Value r = CallValue(mm, &o, 1);
          RELOAD();
          sp[-1] = std::move(r);
        }
      }
      NEXT();
      case OP_NOT: L_OP_NOT: sp[-1] = Value::Bool(!sp[-1].Truthy()); NEXT();
      case OP_BNOT: L_OP_BNOT:
        if (sp[-1].type != T::Integer) Raise("attempt to perform a bitwise op on a %s", TypeName(sp[-1].type));
        sp[-1].i = ~sp[-1].i;
        NEXT();
      case OP_IN: L_OP_IN: {
        Value k = sp[-2], o = sp[-1];
        bool r = Contains(o, k);
        POP1();
        sp[-1] = Value::Bool(r);
      }
      NEXT();
      case OP_INSTANCEOF: L_OP_INSTANCEOF: {
        bool r = InstanceOf(sp[-2], sp[-1]);
        POP1();
        sp[-1] = Value::Bool(r);
      }
      NEXT();
      case OP_TYPEOF: L_OP_TYPEOF: {
        Value o = sp[-1];
        SYNC();
        Value r = TypeOf(o);
        RELOAD();
        sp[-1] = std::move(r);
      }
      NEXT();
      case OP_CLONE: L_OP_CLONE: {
        Value o = sp[-1];
        SYNC();
        MaybeCollect();
        Value r = Clone(o);
        RELOAD();
        sp[-1] = std::move(r);
      }
      NEXT();
      case OP_JMP: L_OP_JMP: JUMP(in->a); NEXT();
      case OP_JZ: L_OP_JZ: {
        bool t = sp[-1].Truthy();
        POP1();
        if (!t) JUMP(in->a);
      }
      NEXT();
      case OP_AND: L_OP_AND:
        // A falsy left side is itself the result and stays while the right side is skipped; a
        // truthy one is dropped and the right side takes its place. OP_OR does the reverse.
        if (!sp[-1].Truthy()) JUMP(in->a);
        else POP1();
        NEXT();
      case OP_OR: L_OP_OR:
        if (sp[-1].Truthy()) JUMP(in->a);
        else POP1();
        NEXT();
      case OP_NEWTABLE: L_OP_NEWTABLE:
        MaybeCollect();
        *sp++ = NewTable();
        NEXT();
      case OP_NEWARRAY: L_OP_NEWARRAY: {
        MaybeCollect();
        Value a = NewArray();
        // Room for the elements that the following OP_APPEND instructions add.
        a.arr()->items.reserve(static_cast<size_t>(in->a));
        *sp++ = std::move(a);
      }
      NEXT();
      case OP_APPEND: L_OP_APPEND:
        sp[-2].arr()->items.push_back(std::move(sp[-1]));
        --sp;
        NEXT();
      case OP_TABLESET: L_OP_TABLESET: {
        if (sp[-2].IsNull()) Raise("null cannot be used as index");
        // Stores directly, without delegates or metamethods, and leaves the table on the stack for
        // the next entry.
        if (sp[-3].type == T::Table) sp[-3].tab()->Set(sp[-2], sp[-1]);
        POP1();
        POP1();
      }
      NEXT();
      case OP_CLOSURE: L_OP_CLOSURE: {
        MaybeCollect();
        FuncProto* p = f->cl->fp()->protos[static_cast<size_t>(in->a)].proto();
        auto* c = new Closure(&heap);
        Value cv(c);
        c->proto = f->cl->fp()->protos[static_cast<size_t>(in->a)];
        // Free variables pushed explicitly lie on top of the default values. With two defaults and
        // one explicit variable, sp[-3] and sp[-2] are the defaults and sp[-1] is the variable.
        int32_t nexplicit = 0;
        for (auto& src : p->outerSources)
          if (src.kind == OuterSource::Stack) ++nexplicit;
        c->outers.reserve(p->outerSources.size() + static_cast<size_t>(p->ndefaults));
        for (auto& src : p->outerSources) {
          switch (src.kind) {
            // The value is copied when the closure is made, so later assignments to the local do
            // not reach it.
            case OuterSource::Local: c->outers.push_back(B[src.index]); break;
            case OuterSource::Outer: c->outers.push_back(f->cl->outers[static_cast<size_t>(src.index)]); break;
            case OuterSource::Stack: c->outers.push_back(sp[-nexplicit + src.index]); break;
          }
        }
        // Default parameter values lie below the free variables and follow them in the closure.
        for (int32_t n = 0; n < p->ndefaults; ++n) c->outers.push_back(sp[-nexplicit - p->ndefaults + n]);
        for (int32_t n = 0; n < nexplicit + p->ndefaults; ++n) POP1();
        *sp++ = std::move(cv);
      }
      NEXT();
      case OP_NEWCLASS: L_OP_NEWCLASS:
        SYNC();
        MakeClass(in->b);
        RELOAD();
        NEXT();
      case OP_CLASSSLOT: L_OP_CLASSSLOT: {
        // The stack holds class, optional attributes, key and value, so attributes push the class
        // one slot deeper. Bit 1 of b means static, bit 2 that attributes are present.
        Value o = sp[-3 - ((in->b & 2) ? 1 : 0)], k = sp[-2], v = sp[-1];
        Value attrs = (in->b & 2) ? sp[-3] : Value();
        Value mm;
        if (o.cls()->members.tab()->Get(s_newmember, mm) && mm.type != T::Null) {
          // The class decides itself how a member is added.
          Value args[5] = {o, k, v, attrs, Value::Bool((in->b & 1) != 0)};
          SYNC();
          CallValue(mm, args, 5);
          RELOAD();
        } else {
          // No stored height is needed here: for a class NewSlot runs no script code.
          NewSlot(o, k, v, (in->b & 1) != 0);
          if (in->b & 2) o.cls()->memberAttributes.tab()->Set(k, attrs);
        }
        POP1();
        POP1();
        if (in->b & 2) POP1();
      }
      NEXT();
      // Bits of b for this instruction and OP_INCL: 1 asks for the value before the step, 2 steps
      // down, 8 wants no result at all.
      case OP_INCO: L_OP_INCO: {
        // A free variable is never changed: the step works on a copy.
        Value old = f->cl->outers[static_cast<size_t>(in->a)];
        SYNC();
        Value r = Arith((in->b & 2) ? OP_SUB : OP_ADD, old, Value::Int(1));
        RELOAD();
        if (!(in->b & 8)) *sp++ = (in->b & 1) ? old : r;
      }
      NEXT();
      case OP_INCL: L_OP_INCL: {
        Value& v = B[in->a];
        // The usual loop counter: an integer local whose result is not used needs neither a copy
        // nor a push.
        if (v.type == T::Integer && (in->b & 8)) {
          v.i = (in->b & 2) ? WrapSub(v.i, 1) : WrapAdd(v.i, 1);
          NEXT();
        }
        Value old;
        bool dec = (in->b & 2) != 0;
        if (v.type == T::Integer) {
          old = v;
          v.i = dec ? WrapSub(v.i, 1) : WrapAdd(v.i, 1);
        } else if (v.type == T::Float) {
          old = v;
          v.f = dec ? v.f - 1.0f : v.f + 1.0f;
        } else {
          old = v;
          SYNC();
          Value r = Arith(dec ? OP_SUB : OP_ADD, old, Value::Int(1));
          RELOAD();
          // Written through the reloaded base, since v may refer to the stack as it was before a
          // metamethod moved it.
          B[in->a] = r;
          if (!(in->b & 8)) *sp++ = (in->b & 1) ? old : r;
          break;
        }
        if (!(in->b & 8)) *sp++ = (in->b & 1) ? old : v;
      }
      NEXT();
      case OP_INCF: L_OP_INCF: {
        Value o = sp[-2], k = sp[-1], cur;
        SYNC();
        // Bit 4 allows the root table as the container of last resort, for the read here and for
        // the write below.
        if (!Get(o, k, cur, (in->b & 4) != 0)) Raise("the index '%s' does not exist", ToStdString(k).c_str());
        Value r = Arith((in->b & 2) ? OP_SUB : OP_ADD, cur, Value::Int(1));
        Set(o, k, r, (in->b & 4) != 0);
        RELOAD();
        POP1();
        sp[-1] = (in->b & 1) ? cur : r;
      }
      NEXT();
      case OP_FOREACH: L_OP_FOREACH: {
        Value nexti;
        ForeachStep step = ForeachNext(B + in->c, nexti);
        if (step == ForeachStep::Call) {
          SYNC();
          step = ForeachCall(in->c, nexti);
          RELOAD();
        }
        if (step == ForeachStep::Done) ip += in->a;
      }
      NEXT();
      case OP_TRY: L_OP_TRY:
        // Stores the height and the handler's address; Catch brings both back when an error
        // arrives in this frame or in one called from it.
        traps.push_back(Trap{static_cast<int32_t>(frames.size()) - 1, static_cast<int32_t>(sp - stack.data()),
                             ip + in->a});
        NEXT();
      case OP_POPTRAP: L_OP_POPTRAP:
        // One instruction may close several nested tries, as when control leaves them together.
        for (int32_t n = 0; n < in->a && !traps.empty(); ++n) traps.pop_back();
        NEXT();
      case OP_THROW: L_OP_THROW: {
        {
          Value e = std::move(*--sp);
          SYNC();
          // A `try` of this run goes straight to its handler: no C++ exception, whose unwinding through this
          // loop costs far more than the whole catch.
          if (!Catch(boundary, e)) RaiseValue(e);
        }
        // The handler may belong to a frame further out than the one that threw, so all registers
        // are taken from the new last frame.
        RELOAD();
      }
      NEXT();
      case OP_VARGC: L_OP_VARGC: {
        // The array of surplus arguments sits in the slot after the named parameters, where
        // EnterClosure put it.
        Value& va = B[f->cl->fp()->nparams];
        *sp++ = Value::Int(va.type == T::Array ? static_cast<int32_t>(va.arr()->items.size()) : 0);
      }
      NEXT();
      case OP_VARGV: L_OP_VARGV: {
        Value& va = B[f->cl->fp()->nparams];
        Value idx = sp[-1];
        if (idx.type != T::Integer || va.type != T::Array || idx.i < 0 ||
            static_cast<size_t>(idx.i) >= va.arr()->items.size()) {
          // The message may call the index's _tostring, which runs above the real stack height.
          SYNC();
          Raise("vargv index out of range");
        }
        sp[-1] = va.arr()->items[static_cast<size_t>(idx.i)];
      }
      NEXT();
      case OP_YIELD: L_OP_YIELD: {
        Value v;
        if (in->b) v = std::move(*--sp);
        if (!(f->flags & Frame::GeneratorFrame)) Raise("cannot yield outside a generator");
        Generator* g = f->gen.gen();
        int32_t base = f->base;
        // ip has already moved on, so the generator continues behind the yield.
        g->pc = static_cast<int32_t>(ip - f->cl->fp()->code.data());
        g->sp = static_cast<int32_t>(sp - B);
        g->stack.clear();
        // Moving empties the stack slots, which keeps the rule that slots above the height hold no
        // reference.
        for (Value* p = B; p < sp; ++p) g->stack.push_back(std::move(*p));
        g->state = Generator::Suspended;
        int32_t fi = static_cast<int32_t>(frames.size()) - 1;
        g->traps.clear();
        // Traps are ordered by frame, so this frame's are the last ones. They are saved relative
        // to base and removed, or an unrelated error would jump into a frame that no longer
        // exists.
        size_t firstTrap = traps.size();
        while (firstTrap > 0 && traps[firstTrap - 1].frame >= fi) --firstTrap;
        for (size_t t = firstTrap; t < traps.size(); ++t)
          g->traps.emplace_back(traps[t].sp - base, traps[t].handler);
        traps.resize(firstTrap);
        SYNC();
        PopTo(base);
        frames.pop_back();
        result = std::move(v);
        // The frame was entered by Resume as the boundary of its run, so the yield ends the run
        // just as a return would.
        return Exec::Done;
      }
      case OP_RESUME: L_OP_RESUME: {
        Value g = sp[-1];
        SYNC();
        Value r = Resume(g);
        RELOAD();
        sp[-1] = std::move(r);
      }
      NEXT();
      case OP_GETPARENT: L_OP_GETPARENT: {
        // A table's parent is its delegate, a class's its base class.
        Value& o = sp[-1];
        if (o.type != T::Table && o.type != T::Class) Raise("only tables and classes have a parent, not %s", TypeName(o.type));
        // Taken into a local first, because overwriting o may release the object the link is
        // stored in.
        Value d = o.type == T::Table ? o.tab()->delegate : o.cls()->base;
        o = std::move(d);
      }
      NEXT();
      case OP_GETBASE: L_OP_GETBASE: {
        // Inside a class's function, `base` is the base of the class that owns the function, not
        // of the object's class; otherwise a method inherited twice would find itself again.
        const Value& owner = f->cl->owner;
        if (owner.type == T::Class) {
          *sp++ = owner.cls()->base;
          break;
        }
        // In a function without an owning class the name is looked up on `this`, then in the root
        // table.
        Value self = B[0], r;
        SYNC();
        if (!Get(self, K[in->a], r, true)) Raise("the index 'base' does not exist");
        RELOAD();
        *sp++ = std::move(r);
      }
      NEXT();
      case OP_DELEGATE: L_OP_DELEGATE: {
        Value parent = sp[-2], t = sp[-1];
        if (t.type != T::Table) Raise("delegate target must be a table");
        if (parent.type != T::Table && !parent.IsNull()) Raise("a delegate must be a table");
        // Walks up from the new parent and refuses if the table itself turns up, also when it is
        // its own parent. A null parent skips the walk and removes the delegate.
        for (Value c = parent; c.type == T::Table;) {
          if (c.o == t.o) Raise("delegate cycle");
          Value next = c.tab()->delegate;
          c = next;
        }
        t.tab()->delegate = parent;
        POP1();
        sp[-1] = std::move(t);
      }
      NEXT();
      case OP_ARITHL: L_OP_ARITHL:
      case OP_ARITHLL: L_OP_ARITHLL: {
        Value& l = B[in->a];
        // The right operand is a second local for OP_ARITHLL and the top of the stack for
        // OP_ARITHL. Only the latter has something to pop or a result to leave.
        const Value& r = in->op == OP_ARITHLL ? B[in->c] : sp[-1];
        uint8_t op = in->b;
        if (l.type == T::Integer && r.type == T::Integer && op <= OP_MUL) {
          // The usual sum first, on its own: as one selection of the three, all three are computed.
          if (op == OP_ADD) [[likely]]
            l.i = WrapAdd(l.i, r.i);
          else
            l.i = op == OP_SUB ? WrapSub(l.i, r.i) : WrapMul(l.i, r.i);
        } else if (l.type == T::Float && r.type == T::Float && op <= OP_MUL) {
          l.f = op == OP_ADD ? l.f + r.f : op == OP_SUB ? l.f - r.f : l.f * r.f;
        } else if (op == OP_ADD && l.type == T::String && r.type == T::String &&
                   l.str()->AppendInPlace(r.str()->view(), heap.memoryLimit)) {
          // The local held the only reference: appended where it is.
        } else {
          // l and r refer to the stack or to locals on it, so Arith gets copies that survive a
          // move.
          Value a = l, b = r;
          SYNC();
          Value res = Arith(op, a, b);
          RELOAD();
          B[in->a] = std::move(res);
        }
        if (in->op == OP_ARITHLL) {
          NEXT();
        }
        if (in->c & 1) {
          POP1();
        } else {
          sp[-1] = B[in->a];
        }
      }
      NEXT();
      case OP_ADDI: L_OP_ADDI: {
        Value& a = sp[-1];
        if (a.type == T::Integer) {
          a.i = WrapAdd(a.i, in->a);
        } else if (a.type == T::Float) {
          a.f += static_cast<float>(in->a);
        } else {
          // Anything but a number goes the general way with the operator as written: "a" - 1 is an error, and
          // an instance's _sub is called, not its _add.
          Value x = a;
          SYNC();
          // `a` holds the signed step, so x - 1 is stored as -1 with b set; negating it gives back
          // the 1 that the script wrote.
          Value res = in->b ? Arith(OP_SUB, x, Value::Int(-in->a)) : Arith(OP_ADD, x, Value::Int(in->a));
          RELOAD();
          sp[-1] = std::move(res);
        }
      }
      NEXT();
      case OP_GETLL: L_OP_GETLL: {
        // c is the container's local and a the key's. Misses in the plain cases are not errors:
        // they go to Get, which knows delegates and metamethods.
        const Value& obj = B[in->c];
        const Value& key = B[in->a];
        if (obj.type == T::Array && key.type == T::Integer) {
          auto& items = obj.arr()->items;
          if (key.i >= 0 && static_cast<size_t>(key.i) < items.size()) {
            PUSH_COPY(items[static_cast<size_t>(key.i)]);
            DerefWeak(sp[-1]);
            NEXT();
          }
        } else if (obj.type == T::Table) {
          int32_t e = obj.tab()->Find(key);
          if (e >= 0) {
            PUSH_COPY(obj.tab()->slots[static_cast<size_t>(e)].val);
            DerefWeak(sp[-1]);
            NEXT();
          }
        }
        Value o = obj, k = key, res;
        SYNC();
        if (!Get(o, k, res, false)) Raise("the index '%s' does not exist", ToStdString(k).c_str());
        RELOAD();
        *sp++ = std::move(res);
      }
      NEXT();
      case OP_SETLL: L_OP_SETLL: {
        Value& o = B[in->c];
        const Value& k = B[in->a];
        if (Value* slot = LocalSetTarget(o, k)) {
          // Bit 2 means the assigned value is not needed afterwards and can be moved in instead of
          // copied.
          if (in->b & 2) {
            *slot = std::move(sp[-1]);
            --sp;
          } else {
            *slot = sp[-1];
          }
          NEXT();
        }
        Value ov = o, kv = k, v = sp[-1];
        SYNC();
        Set(ov, kv, v, false);
        RELOAD();
        if (in->b & 2) POP1();
      }
      NEXT();
      case OP_FORLOOP: L_OP_FORLOOP: {
        Value& v = B[in->c];
        bool res;
        // ip points at the word that holds the limit. Counting up from 9 with `< 10`, the local
        // becomes 10, the test fails and that word is skipped; when the test holds, the jump is
        // counted from that word.
        if (v.type == T::Integer) {
          int32_t x = v.i = (in->b & 0x80) ? WrapSub(v.i, 1) : WrapAdd(v.i, 1);
          res = IntTest(in->b & 0x7F, x, ip->a);
        } else {
          SYNC();
          res = ForLoopStep(in->c, in->b, ip->a);
          RELOAD();
        }
        if (res) {
          JUMP(in->a);
        } else {
          ++ip;  // the limit's word
        }
      }
      NEXT();
      case OP_JNZ: L_OP_JNZ: {
        bool t = sp[-1].Truthy();
        POP1();
        if (t) JUMP(in->a);
      }
      NEXT();
      case OP_JCMP: L_OP_JCMP:
      case OP_JCMPLK: L_OP_JCMPLK: {
        // The two values on the stack, or a local and the constant in the next word. One case for both: split
        // in two, GCC moves the loop's instruction pointer out of its register, which slows every instruction.
        Value kval = in->op == OP_JCMPLK ? Value::Int(ip->a) : Value();
        // References are enough for the integer test, which runs no script code; the branch that
        // may call _cmp makes copies first.
        const Value& x = in->op == OP_JCMPLK ? B[in->c] : sp[-2];
        const Value& y = in->op == OP_JCMPLK ? kval : sp[-1];
        uint8_t cmp = in->b & 0x7F;
        bool res;
        if (x.type == T::Integer && y.type == T::Integer) {
          res = IntTest(cmp, x.i, y.i);
        } else if (cmp == OP_EQ || cmp == OP_NE) {
          res = Equal(x, y) == (cmp == OP_EQ);
        } else {
          Value a = x, b = y;  // a comparison metamethod may move the stack they are on
          SYNC();
          res = OrderHolds(cmp, Compare(a, b));
          RELOAD();
        }
        if (in->op == OP_JCMP) {
          POP1();
          POP1();
        }
        // Bit 0x80 says which outcome jumps: set, the jump is taken when the comparison holds;
        // clear, when it fails. The offset of OP_JCMPLK counts from its operand word, so only the
        // path that does not jump has to step over it.
        if (res == ((in->b & 0x80) != 0)) {
          JUMP(in->a);
        } else if (in->op == OP_JCMPLK) {
          ++ip;  // the operand word
        }
      }
      NEXT();
      case OP_SWAP: L_OP_SWAP: std::swap(sp[-1], sp[-2]); NEXT();
      case OP_ARITHF: L_OP_ARITHF: {
        // An integer slot the container already has, added to, subtracted from or multiplied by an integer,
        // is worked on where it is.
        if (const uint8_t op = in->b & 0x7F; op <= OP_MUL && sp[-1].type == T::Integer) {
          // The key may differ from one execution to the next, but FindAt checks the remembered
          // slot against it, so an outdated guess costs only a normal lookup.
          Value* p = SetTarget(sp[-3], sp[-2], ip - 1);
          if (p != nullptr && p->type == T::Integer) {
            const int32_t x = p->i, y = sp[-1].i;
            const int32_t r = op == OP_ADD ? WrapAdd(x, y) : op == OP_SUB ? WrapSub(x, y) : WrapMul(x, y);
            p->i = r;
            --sp;  // an integer: nothing to release
            POP1();
            sp[-1] = Value::Int(r);
            NEXT();
          }
        }
        Value o = sp[-3], k = sp[-2], v = sp[-1];
        SYNC();
        // Bit 0x80 of b carries the permission to fall back to the root table; the low seven bits
        // are the operator.
        Value r = ArithField(o, k, v, static_cast<uint8_t>(in->b & 0x7F), (in->b & 0x80) != 0);
        RELOAD();
        POP1();
        POP1();
        sp[-1] = std::move(r);
      }
      NEXT();
      case OP_ARITHLK: L_OP_ARITHLK: {
        Value& l = B[in->a];
        const Value& r = K[in->c];
        const uint8_t op = in->b;
        if (l.type == T::String && r.type == T::String && op == OP_ADD) {
          // A string local that holds the only reference to its string takes the constant where it is. The
          // constant is never that string (the function's constants hold a reference to it).
          String* s = l.str();
          const String* piece = r.str();
          // Both conditions matter: there must be room for the piece, and no other holder of the
          // string may see it change.
          if (piece->len <= s->cap - s->len && s->Unshared()) [[likely]] {
            s->AppendInRoom(piece->data, piece->len);
            NEXT();
          }
        }
        // Tried when the quick append did not apply. If this fails too, Arith builds a new string
        // and the local is pointed at it.
        if (op == OP_ADD && l.type == T::String && r.type == T::String &&
            l.str()->AppendInPlace(r.str()->view(), heap.memoryLimit)) {
          // The local held the only reference: appended where it is.
        } else if (l.type == T::Integer && r.type == T::Integer && op <= OP_MUL) {
          l.i = op == OP_ADD ? WrapAdd(l.i, r.i) : op == OP_SUB ? WrapSub(l.i, r.i) : WrapMul(l.i, r.i);
        } else {
          Value a = l, b = r;
          SYNC();
          Value res = Arith(op, a, b);
          RELOAD();
          B[in->a] = std::move(res);
        }
      }
      NEXT();
      // The entry L_default in the label table leads here as well, so an opcode without a case is
      // an error in both forms of the loop.
      default: L_default:
        Raise("invalid instruction");
    }
  }
  } catch (VMError&) {
    // The local ip is newer than the frame's copy when an instruction raised without storing it
    // first.
    if (!frames.empty() && frames.back().cl) frames.back().ip = ip;
    throw;
  }
#undef SYNC
#undef RELOAD
#undef POP1
#undef PUSH_INT
#undef NEXT
#undef BUDGET
#undef JUMP
#undef PUSH_COPY
}

// Charges the VM object itself to the script memory count. Counting comes after the allocation, so
// a failed one adds nothing.
void* VM::operator new(size_t n) {
  void* p = ::operator new(n);
  AddScriptBytes(HeapFootprint(n));
  return p;
}

// Takes off the same footprint that was added, since a VM is deleted with the size it was
// allocated with.
void VM::operator delete(void* p, size_t n) {
  AddScriptBytes(-HeapFootprint(n));
  ::operator delete(p);
}

}  // namespace sq
