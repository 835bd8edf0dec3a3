// The base library (global functions) and the default delegates that give every type its methods
// (`len`, `tostring`, `slice`, ...). There is deliberately no math, string, io or blob library: the host
// provides what scripts need beyond this.
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "squirrel/compiler.h"
#include "squirrel/vm.h"

namespace sq {

namespace {

// Argument i of the running native (0 is `this`).
Value& A(VM* v, int32_t i) { return v->stack[static_cast<size_t>(v->apiBase + i)]; }
int32_t Argc(VM* v) { return v->top - v->apiBase; }
SQInteger Ret(VM* v, Value r) {
  v->Push(r);
  return 1;
}

int32_t IntArg(VM* v, int32_t i) {
  Value& a = A(v, i);
  if (!a.IsNumber()) v->Raise("parameter %d has an invalid type '%s' ; expected: 'integer'", i, TypeName(a.type));
  return a.ToInt();
}

// ---- Global functions

SQInteger BasePrint(HSQUIRRELVM v) {
  Value s = v->ToString(A(v, 1));
  if (v->printFunc) v->printFunc(v, "%s", s.str()->data);
  return 0;
}

SQInteger BaseAssert(HSQUIRRELVM v) {
  if (!A(v, 1).Truthy()) v->Raise("assertion failed");
  return 0;
}

SQInteger BaseType(HSQUIRRELVM v) { return Ret(v, VM::Str(TypeName(A(v, 1).type))); }

SQInteger BaseArray(HSQUIRRELVM v) {
  int32_t n = IntArg(v, 1);
  if (n < 0) v->Raise("size must be a positive number");
  if (n > 64 * 1024 * 1024) v->Raise("array too large");
  v->CheckMemory(static_cast<int64_t>(n) * static_cast<int64_t>(sizeof(Value)));
  Value a = v->NewArray();
  Value fill = Argc(v) > 2 ? A(v, 2) : Value();
  a.arr()->items.assign(static_cast<size_t>(n), fill);
  return Ret(v, a);
}

SQInteger BaseGetRootTable(HSQUIRRELVM v) { return Ret(v, v->root); }

SQInteger BaseGetConstTable(HSQUIRRELVM v) { return Ret(v, v->constTable); }

SQInteger BaseSetConstTable(HSQUIRRELVM v) {
  if (A(v, 1).type != T::Table) v->Raise("the constant table must be a table");
  Value old = v->constTable;
  v->constTable = A(v, 1);
  return Ret(v, old);
}

SQInteger BaseSetRootTable(HSQUIRRELVM v) {
  if (A(v, 1).type != T::Table) v->Raise("the root table must be a table");
  Value old = v->root;
  v->root = A(v, 1);
  return Ret(v, old);
}

SQInteger BaseCompileString(HSQUIRRELVM v) {
  if (A(v, 1).type != T::String) v->Raise("compilestring needs a string");
  std::string name = Argc(v) > 2 && A(v, 2).type == T::String ? std::string(A(v, 2).str()->view()) : "unnamedbuffer";
  Value proto;
  CompileError err;
  String* src = A(v, 1).str();
  if (!CompileBuffer(&v->heap, src->data, src->len, name, proto, err, v->debugInfo, v->constTable.tab(), v->optimize))
    v->Raise("%s", err.message.c_str());
  auto* c = new Closure(&v->heap);
  Value cv(c);
  c->proto = proto;
  return Ret(v, cv);
}

SQInteger BaseCollectGarbage(HSQUIRRELVM v) { return Ret(v, Value::Int(v->Collect())); }

SQInteger BaseSetErrorHandler(HSQUIRRELVM v) {
  v->errorHandler = A(v, 1);
  return 0;
}

SQInteger BaseGetStackInfos(HSQUIRRELVM v) {
  int32_t level = IntArg(v, 1);
  SQStackInfos si;
  if (level < 0 || SQ_FAILED(sq_stackinfos(v, level, &si))) return 0;
  Value t = v->NewTable();
  t.tab()->Set(VM::Str("func"), VM::Str(si.funcname ? si.funcname : "unknown"));
  t.tab()->Set(VM::Str("src"), VM::Str(si.source ? si.source : "unknown"));
  t.tab()->Set(VM::Str("line"), Value::Int(si.line));
  Value locals = v->NewTable();
  for (SQUnsignedInteger n = 0;; ++n) {
    const SQChar* name = sq_getlocal(v, static_cast<SQUnsignedInteger>(level), n);
    if (!name) break;
    Value val = v->stack[static_cast<size_t>(v->top - 1)];
    v->PopTo(v->top - 1);
    locals.tab()->Set(VM::Str(name), val);
  }
  t.tab()->Set(VM::Str("locals"), locals);
  return Ret(v, t);
}

// suspend([value]): suspends the running thread; `value` goes to whoever called or woke the thread.
SQInteger BaseSuspend(HSQUIRRELVM v) {
  v->suspendValue = Argc(v) > 1 ? A(v, 1) : Value();
  return sq_suspendvm(v);
}

SQInteger BaseCallee(HSQUIRRELVM v) {
  if (v->frames.size() < 2) v->Raise("no closure in the calling stack");
  Frame& caller = v->frames[v->frames.size() - 2];
  if (caller.cl) return Ret(v, Value(caller.cl));
  return Ret(v, Value(caller.ncl));
}

SQInteger BaseNewThread(HSQUIRRELVM v) {
  Value fn = A(v, 1);
  if (fn.type != T::Closure && fn.type != T::NativeClosure) v->Raise("newthread needs a function");
  auto* t = new Thread(&v->heap);
  Value tv(t);
  t->func = fn;
  t->vm = new VM(v, 64);
  return Ret(v, tv);
}

// Finishes a call or wake-up of a thread: its result, or what it passed to suspend(), or its error.
SQInteger ThreadOutcome(VM* v, VM* tv, Exec e, Value& result) {
  if (e == Exec::Suspended) {
    Value r = tv->suspendValue;
    tv->suspendValue.SetNull();
    return Ret(v, r);
  }
  tv->PopTo(0);
  if (e == Exec::Failed) v->RaiseValue(tv->lastError, tv->lastErrorFromMemoryBound);
  return Ret(v, result);
}

SQInteger ThreadCall(HSQUIRRELVM v) {
  VM* tv = A(v, 0).thr()->vm;
  if (!tv || tv->state != SQ_VMSTATE_IDLE) v->Raise("wrong thread state");
  Value fn = A(v, 0).thr()->func;
  int32_t fnIdx = tv->top;
  tv->Push(fn);
  tv->Push(tv->root);
  for (int32_t i = 1; i < Argc(v); ++i) tv->Push(A(v, i));
  Value result;
  Exec e = tv->CallAt(fnIdx, Argc(v), result, false);
  return ThreadOutcome(v, tv, e, result);
}

SQInteger ThreadWakeup(HSQUIRRELVM v) {
  VM* tv = A(v, 0).thr()->vm;
  if (!tv || tv->state == SQ_VMSTATE_IDLE) v->Raise("cannot wakeup a idle thread");
  if (tv->state == SQ_VMSTATE_RUNNING) v->Raise("cannot wakeup a running thread");
  Value resumed = Argc(v) > 1 ? A(v, 1) : Value();
  Value result;
  Exec e = tv->Wakeup(resumed, result, false);
  return ThreadOutcome(v, tv, e, result);
}

SQInteger ThreadGetStatus(HSQUIRRELVM v) {
  VM* tv = A(v, 0).thr()->vm;
  int32_t st = tv ? tv->state : SQ_VMSTATE_IDLE;
  return Ret(v, VM::Str(st == SQ_VMSTATE_SUSPENDED ? "suspended" : st == SQ_VMSTATE_RUNNING ? "running" : "idle"));
}

SQInteger BaseNoop(HSQUIRRELVM) { return 0; }

SQInteger BaseEnableDebugInfo(HSQUIRRELVM v) {
  v->debugInfo = A(v, 1).Truthy();
  return 0;
}

SQInteger BaseSetDebugHook(HSQUIRRELVM v) {
  Value& hook = A(v, 1);
  if (!hook.IsNull() && hook.type != T::Closure && hook.type != T::NativeClosure)
    v->Raise("the debug hook must be a function or null");
  v->SetDebugHook(hook);
  return 0;
}

// ---- Numbers (integer, float, bool)

SQInteger NumToInteger(HSQUIRRELVM v) { return Ret(v, Value::Int(A(v, 0).ToInt())); }

SQInteger NumToFloat(HSQUIRRELVM v) {
  Value& a = A(v, 0);
  return Ret(v, Value::Flt(a.type == T::Bool ? (a.b ? 1.0f : 0.0f) : a.ToFloat()));
}

SQInteger AnyToString(HSQUIRRELVM v) { return Ret(v, v->ToString(A(v, 0))); }

SQInteger NumToChar(HSQUIRRELVM v) {
  char c = static_cast<char>(A(v, 0).ToInt());
  return Ret(v, VM::Str(std::string_view(&c, 1)));
}

// Values that are not objects are their own weak reference.
SQInteger AnyWeakRef(HSQUIRRELVM v) {
  Value& self = A(v, 0);
  if (!self.IsRef()) return Ret(v, self);
  return Ret(v, Value(new WeakRef(self.o)));
}

SQInteger WeakRefRef(HSQUIRRELVM v) { return Ret(v, A(v, 0).weak()->Get()); }

// ---- Strings

SQInteger StrLen(HSQUIRRELVM v) { return Ret(v, Value::Int(static_cast<int32_t>(A(v, 0).str()->len))); }

// The conversions read the longest decimal number at the start of the string, after blanks and an optional
// sign, and ignore the rest ("12x" is 12); a string without digits there cannot be converted. A string that
// holds a "." anywhere is read as a float (digits, fraction, exponent) and one without as an integer (digits
// only), whichever of the two conversions is asked for: ".5".tointeger() is 0, "1.5e3".tointeger() is 1500,
// "3e+1".tofloat() is 3. Only decimal notation counts: "0x1F" reads as 0.
bool NumberPrefix(const String* s, bool allowFraction, std::string& out) {
  const char* p = s->data;
  const char* e = s->data + s->len;
  while (p < e && (*p == ' ' || (*p >= '\t' && *p <= '\r'))) ++p;
  if (p < e && (*p == '+' || *p == '-')) out += *p++;
  bool digits = false;
  while (p < e && *p >= '0' && *p <= '9') {
    out += *p++;
    digits = true;
  }
  if (!allowFraction) return digits;
  if (p < e && *p == '.') {
    const char* q = p + 1;
    bool frac = false;
    std::string part = ".";
    while (q < e && *q >= '0' && *q <= '9') {
      part += *q++;
      frac = true;
    }
    if (digits || frac) {
      out += part;
      digits = true;
      p = q;
    }
  }
  if (digits && p < e && (*p == 'e' || *p == 'E')) {
    const char* q = p + 1;
    std::string part = "e";
    if (q < e && (*q == '+' || *q == '-')) part += *q++;
    bool exp = false;
    while (q < e && *q >= '0' && *q <= '9') {
      part += *q++;
      exp = true;
    }
    if (exp) out += part;
  }
  return digits;
}

// Reads the number the conversions of a string start from: a float when the string holds a "." (up to its
// first zero byte, as the C library sees it), an integer otherwise.
bool ReadStringNumber(const String* s, Value& out) {
  const bool fraction = std::memchr(s->data, '.', std::strlen(s->data)) != nullptr;
  std::string num;
  if (!NumberPrefix(s, fraction, num)) return false;
  if (fraction) {
    out = Value::Flt(static_cast<float>(std::strtod(num.c_str(), nullptr)));
    return true;
  }
  errno = 0;
  long long n = std::strtoll(num.c_str(), nullptr, 10);
  // Out of range saturates, as the 32-bit conversion does.
  if (n > INT32_MAX || errno == ERANGE) n = n < 0 ? INT32_MIN : INT32_MAX;
  if (n < INT32_MIN) n = INT32_MIN;
  out = Value::Int(static_cast<int32_t>(n));
  return true;
}

SQInteger StrToInteger(HSQUIRRELVM v) {
  Value n;
  if (!ReadStringNumber(A(v, 0).str(), n)) v->Raise("cannot convert the string");
  return Ret(v, Value::Int(n.ToInt()));
}

SQInteger StrToFloat(HSQUIRRELVM v) {
  Value n;
  if (!ReadStringNumber(A(v, 0).str(), n)) v->Raise("cannot convert the string");
  return Ret(v, Value::Flt(n.ToFloat()));
}

// Resolves slice bounds where negative values count from the end.
void SliceBounds(VM* v, int32_t len, int32_t& start, int32_t& end) {
  start = IntArg(v, 1);
  end = Argc(v) > 2 ? IntArg(v, 2) : len;
  if (start < 0) start += len;
  if (end < 0) end += len;
  if (start < 0 || end < start || end > len) v->Raise("wrong indexes");
}

SQInteger StrSlice(HSQUIRRELVM v) {
  String* s = A(v, 0).str();
  int32_t start, end;
  SliceBounds(v, static_cast<int32_t>(s->len), start, end);
  return Ret(v, VM::Str(std::string_view(s->data + start, static_cast<size_t>(end - start))));
}

SQInteger StrFind(HSQUIRRELVM v) {
  String* s = A(v, 0).str();
  if (A(v, 1).type != T::String) v->Raise("find needs a string");
  int32_t start = Argc(v) > 2 ? IntArg(v, 2) : 0;
  if (start < 0 || static_cast<uint32_t>(start) > s->len) return 0;
  size_t pos = s->view().find(A(v, 1).str()->view(), static_cast<size_t>(start));
  if (pos == std::string_view::npos) return 0;
  return Ret(v, Value::Int(static_cast<int32_t>(pos)));
}

SQInteger StrCase(HSQUIRRELVM v, bool upper) {
  std::string s(A(v, 0).str()->view());
  for (char& c : s) {
    if (upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    if (!upper && c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return Ret(v, VM::Str(s));
}
SQInteger StrToLower(HSQUIRRELVM v) { return StrCase(v, false); }
SQInteger StrToUpper(HSQUIRRELVM v) { return StrCase(v, true); }

// ---- Tables

SQInteger TabLen(HSQUIRRELVM v) { return Ret(v, Value::Int(static_cast<int32_t>(A(v, 0).tab()->Size()))); }

SQInteger TabRawGet(HSQUIRRELVM v) {
  Value out;
  Value& self = A(v, 0);
  bool found = self.type == T::Table ? self.tab()->Get(A(v, 1), out)
               : self.type == T::Instance ? self.ins()->fields.tab()->Get(A(v, 1), out)
                                          : self.cls()->members.tab()->Get(A(v, 1), out);
  if (!found) v->Raise("the index doesn't exist");
  VM::DerefWeak(out);
  return Ret(v, out);
}

SQInteger TabRawSet(HSQUIRRELVM v) {
  if (A(v, 1).IsNull()) v->Raise("null cannot be used as index");
  Value& self = A(v, 0);
  Table* t = self.type == T::Table ? self.tab() : self.ins()->fields.tab();
  t->Set(A(v, 1), A(v, 2));
  return Ret(v, self);
}

SQInteger TabRawDelete(HSQUIRRELVM v) {
  Value out;
  if (!A(v, 0).tab()->Get(A(v, 1), out)) return 0;
  A(v, 0).tab()->Remove(A(v, 1));
  return Ret(v, out);
}

SQInteger TabRawIn(HSQUIRRELVM v) {
  Value& self = A(v, 0);
  Table* t = self.type == T::Table ? self.tab()
             : self.type == T::Instance ? self.ins()->fields.tab() : self.cls()->members.tab();
  bool in = t->Find(A(v, 1)) >= 0;
  if (!in && self.type == T::Instance && self.ins()->cls.type == T::Class)
    in = self.ins()->cls.cls()->members.tab()->Find(A(v, 1)) >= 0;
  return Ret(v, Value::Bool(in));
}

SQInteger TabClear(HSQUIRRELVM v) {
  A(v, 0).tab()->ClearSlots();
  return 0;
}

SQInteger TabSetDelegate(HSQUIRRELVM v) {
  Value d = A(v, 1);
  if (d.type != T::Table && !d.IsNull()) v->Raise("a delegate must be a table or null");
  // A delegate chain that loops back would make every lookup endless.
  for (Value c = d; c.type == T::Table;) {
    if (c.o == A(v, 0).o) v->Raise("delegate cycle");
    Value next = c.tab()->delegate;
    c = next;
  }
  A(v, 0).tab()->delegate = d;
  return Ret(v, A(v, 0));
}

SQInteger TabGetDelegate(HSQUIRRELVM v) { return Ret(v, A(v, 0).tab()->delegate); }

// ---- Arrays

Values& Items(VM* v) { return A(v, 0).arr()->items; }

SQInteger ArrLen(HSQUIRRELVM v) { return Ret(v, Value::Int(static_cast<int32_t>(Items(v).size()))); }

SQInteger ArrAppend(HSQUIRRELVM v) {
  Value val = A(v, 1);
  Items(v).push_back(val);
  return 0;
}

SQInteger ArrExtend(HSQUIRRELVM v) {
  if (A(v, 1).type != T::Array) v->Raise("extend needs an array");
  Values copy = A(v, 1).arr()->items;
  for (auto& x : copy) Items(v).push_back(x);
  return Ret(v, A(v, 0));
}

SQInteger ArrPop(HSQUIRRELVM v) {
  auto& items = Items(v);
  if (items.empty()) v->Raise("pop() on a empty array");
  Value r = std::move(items.back());
  items.pop_back();
  return Ret(v, r);
}

SQInteger ArrTop(HSQUIRRELVM v) {
  auto& items = Items(v);
  if (items.empty()) v->Raise("top() on a empty array");
  return Ret(v, items.back());
}

SQInteger ArrInsert(HSQUIRRELVM v) {
  int32_t idx = IntArg(v, 1);
  auto& items = Items(v);
  if (idx < 0 || static_cast<size_t>(idx) > items.size()) v->Raise("idx out of range");
  Value val = A(v, 2);
  items.insert(items.begin() + idx, val);
  return 0;
}

SQInteger ArrRemove(HSQUIRRELVM v) {
  int32_t idx = IntArg(v, 1);
  auto& items = Items(v);
  if (idx < 0 || static_cast<size_t>(idx) >= items.size()) v->Raise("idx out of range");
  Value r = std::move(items[static_cast<size_t>(idx)]);
  items.erase(items.begin() + idx);
  return Ret(v, r);
}

SQInteger ArrResize(HSQUIRRELVM v) {
  int32_t n = IntArg(v, 1);
  if (n < 0) v->Raise("resizing to a negative size");
  if (n > 64 * 1024 * 1024) v->Raise("array too large");
  if (static_cast<size_t>(n) > Items(v).capacity())
    v->CheckMemory(static_cast<int64_t>(n) * static_cast<int64_t>(sizeof(Value)));
  Value fill = Argc(v) > 2 ? A(v, 2) : Value();
  Items(v).resize(static_cast<size_t>(n), fill);
  return 0;
}

SQInteger ArrReverse(HSQUIRRELVM v) {
  auto& items = Items(v);
  for (size_t i = 0, j = items.size(); i + 1 < j; ++i, --j) std::swap(items[i], items[j - 1]);
  return 0;
}

SQInteger ArrSlice(HSQUIRRELVM v) {
  auto& items = Items(v);
  int32_t start, end;
  SliceBounds(v, static_cast<int32_t>(items.size()), start, end);
  Value r = v->NewArray();
  r.arr()->items.assign(items.begin() + start, items.begin() + end);
  return Ret(v, r);
}

SQInteger ArrClear(HSQUIRRELVM v) {
  Items(v).clear();
  return 0;
}

// Merge sort on a private copy: a comparison function that changes the array or answers inconsistently
// can give an odd order but never corrupt memory.
SQInteger ArrSort(HSQUIRRELVM v) {
  Value self = A(v, 0);
  Value cmp = Argc(v) > 1 ? A(v, 1) : Value();
  Values a = self.arr()->items;
  Values tmp(a.size());
  auto less = [&](const Value& x, const Value& y) -> bool {
    if (cmp.IsNull()) return v->Compare(x, y) < 0;
    Value args[3] = {v->root, x, y};
    Value r = v->CallValue(cmp, args, 3);
    // A float answer counts by its integer part (-0.5 is 0: equal).
    if (!r.IsNumber()) v->Raise("numeric value expected as return value of the compare function");
    return r.ToInt() < 0;
  };
  for (size_t width = 1; width < a.size(); width *= 2) {
    for (size_t lo = 0; lo < a.size(); lo += 2 * width) {
      size_t mid = std::min(lo + width, a.size()), hi = std::min(lo + 2 * width, a.size());
      size_t i = lo, j = mid, k = lo;
      while (i < mid && j < hi) tmp[k++] = less(a[j], a[i]) ? a[j++] : a[i++];
      while (i < mid) tmp[k++] = a[i++];
      while (j < hi) tmp[k++] = a[j++];
    }
    a.swap(tmp);
  }
  self.arr()->items = std::move(a);
  return 0;
}

// ---- Functions

SQInteger FnCall(HSQUIRRELVM v) {
  Value fn = A(v, 0);
  std::vector<Value> args;
  for (int32_t i = 1; i < Argc(v); ++i) args.push_back(A(v, i));
  if (args.empty()) args.push_back(v->root);
  return Ret(v, v->CallValue(fn, args.data(), static_cast<int32_t>(args.size())));
}

// pcall and pacall differ from call and acall only in that an error does not go to the error handler as it
// leaves the called function; it still propagates to the caller.
SQInteger FnPCall(HSQUIRRELVM v) {
  Value fn = A(v, 0);
  std::vector<Value> args;
  for (int32_t i = 1; i < Argc(v); ++i) args.push_back(A(v, i));
  if (args.empty()) args.push_back(v->root);
  return Ret(v, v->CallValue(fn, args.data(), static_cast<int32_t>(args.size()), false));
}

SQInteger FnACall(HSQUIRRELVM v) {
  Value fn = A(v, 0);
  if (A(v, 1).type != T::Array || A(v, 1).arr()->items.empty()) v->Raise("acall needs an array with `this` first");
  Values args = A(v, 1).arr()->items;
  return Ret(v, v->CallValue(fn, args.data(), static_cast<int32_t>(args.size())));
}

SQInteger FnPACall(HSQUIRRELVM v) {
  Value fn = A(v, 0);
  if (A(v, 1).type != T::Array || A(v, 1).arr()->items.empty()) v->Raise("acall needs an array with `this` first");
  Values args = A(v, 1).arr()->items;
  return Ret(v, v->CallValue(fn, args.data(), static_cast<int32_t>(args.size()), false));
}

SQInteger FnBindEnv(HSQUIRRELVM v) {
  Value self = A(v, 0), env = A(v, 1);
  if (env.type != T::Table && env.type != T::Instance && env.type != T::Class)
    v->Raise("bindenv needs a table, instance or class");
  // The environment is held weakly: once nothing else keeps it, the function runs with a null `this`.
  Value weakEnv(new WeakRef(env.o));
  if (self.type == T::Closure) {
    auto* c = new Closure(&v->heap);
    Value cv(c);
    c->proto = self.clo()->proto;
    c->outers = self.clo()->outers;
    c->owner = self.clo()->owner;
    c->env = weakEnv;
    return Ret(v, cv);
  }
  auto* c = new NativeClosure(&v->heap);
  Value cv(c);
  c->fn = self.ncl()->fn;
  c->outers = self.ncl()->outers;
  c->name = self.ncl()->name;
  c->nparamscheck = self.ncl()->nparamscheck;
  c->thisTypes = self.ncl()->thisTypes;
  c->env = weakEnv;
  return Ret(v, cv);
}

SQInteger FnGetInfos(HSQUIRRELVM v) {
  Value self = A(v, 0);
  Value t = v->NewTable();
  if (self.type == T::Closure) {
    FuncProto* p = self.clo()->fp();
    t.tab()->Set(VM::Str("native"), Value::Bool(false));
    t.tab()->Set(VM::Str("name"), p->name);
    t.tab()->Set(VM::Str("src"), p->source);
    Value params = v->NewArray();
    for (auto& l : p->locals)
      if (l.slot < p->nparams) params.arr()->items.push_back(l.name);
    t.tab()->Set(VM::Str("parameters"), params);
    t.tab()->Set(VM::Str("varargs"), Value::Bool(p->varargs));
  } else {
    t.tab()->Set(VM::Str("native"), Value::Bool(true));
    t.tab()->Set(VM::Str("name"), self.ncl()->name);
    t.tab()->Set(VM::Str("paramscheck"), Value::Int(self.ncl()->nparamscheck));
  }
  return Ret(v, t);
}

// ---- Generators, classes, instances

SQInteger GenGetStatus(HSQUIRRELVM v) {
  auto st = A(v, 0).gen()->state;
  return Ret(v, VM::Str(st == Generator::Suspended ? "suspended" : st == Generator::Running ? "running" : "dead"));
}

SQInteger ClassInstance(HSQUIRRELVM v) { return Ret(v, v->NewInstance(A(v, 0))); }

// getattributes(null) gives the class's own attributes, getattributes(name) those of one member.
SQInteger ClassGetAttributes(HSQUIRRELVM v) {
  Class* c = A(v, 0).cls();
  if (A(v, 1).IsNull()) return Ret(v, c->attributes);
  if (c->members.tab()->Find(A(v, 1)) < 0) v->Raise("wrong index");
  Value attrs;
  c->memberAttributes.tab()->Get(A(v, 1), attrs);
  return Ret(v, attrs);
}

SQInteger ClassSetAttributes(HSQUIRRELVM v) {
  Class* c = A(v, 0).cls();
  Value old;
  if (A(v, 1).IsNull()) {
    old = c->attributes;
    c->attributes = A(v, 2);
  } else {
    if (c->members.tab()->Find(A(v, 1)) < 0) v->Raise("wrong index");
    c->memberAttributes.tab()->Get(A(v, 1), old);
    c->memberAttributes.tab()->Set(A(v, 1), A(v, 2));
  }
  return Ret(v, old);
}

SQInteger InstGetClass(HSQUIRRELVM v) { return Ret(v, A(v, 0).ins()->cls); }

struct Fn {
  const char* name;
  SQFUNCTION fn;
  int32_t nparams;  // including `this`; negative: at least
};

constexpr uint32_t Bit(T t) { return 1u << static_cast<unsigned>(t); }

// A type's methods accept only that type as `this` (thisTypes 0: any); tostring and weakref work on anything.
Value MakeTable(VM* v, uint32_t thisTypes, std::initializer_list<Fn> fns) {
  Value t = v->NewTable();
  for (auto& f : fns) {
    Value nc = v->NewNative(f.fn, f.name, f.nparams);
    if (f.fn != AnyToString && f.fn != AnyWeakRef) nc.ncl()->thisTypes = thisTypes;
    t.tab()->Set(v->heap.Intern(f.name), nc);
  }
  return t;
}

}  // namespace

void RegisterBaseLibrary(VM* v) {
  Value base = MakeTable(v, 0, {{"print", BasePrint, 2},
                             {"assert", BaseAssert, 2},
                             {"type", BaseType, 2},
                             {"array", BaseArray, -2},
                             {"getroottable", BaseGetRootTable, 1},
                             {"getconsttable", BaseGetConstTable, 1},
                             {"setconsttable", BaseSetConstTable, 2},
                             {"setroottable", BaseSetRootTable, 2},
                             {"compilestring", BaseCompileString, -2},
                             {"collectgarbage", BaseCollectGarbage, 1},
                             {"seterrorhandler", BaseSetErrorHandler, 2},
                             {"getstackinfos", BaseGetStackInfos, 2},
                             {"suspend", BaseSuspend, -1},
                             {"callee", BaseCallee, 1},
                             {"newthread", BaseNewThread, 2},
                             {"enabledebuginfo", BaseEnableDebugInfo, 2},
                             {"setdebughook", BaseSetDebugHook, 2},
                             {"dummy", BaseNoop, -1}});
  for (auto& s : base.tab()->slots) v->root.tab()->Set(s.key, s.val);
  v->root.tab()->Set(VM::Str("_version_"), VM::Str("Squirrel 2.2 (engine build)"));
  // Sizes in bytes of a character, an integer and a float, for scripts that check the build they run on.
  v->root.tab()->Set(VM::Str("_charsize_"), Value::Int(1));
  v->root.tab()->Set(VM::Str("_intsize_"), Value::Int(4));
  v->root.tab()->Set(VM::Str("_floatsize_"), Value::Int(4));

  v->numberDelegate = MakeTable(v, 0, {{"tointeger", NumToInteger, 1},
                                    {"tofloat", NumToFloat, 1},
                                    {"tostring", AnyToString, 1},
                                    {"tochar", NumToChar, 1},
                                    {"weakref", AnyWeakRef, 1}});
  v->stringDelegate = MakeTable(v, Bit(T::String), {{"len", StrLen, 1},
                                    {"tointeger", StrToInteger, 1},
                                    {"tofloat", StrToFloat, 1},
                                    {"tostring", AnyToString, 1},
                                    {"slice", StrSlice, -2},
                                    {"find", StrFind, -2},
                                    {"tolower", StrToLower, 1},
                                    {"toupper", StrToUpper, 1},
                                    {"weakref", AnyWeakRef, 1}});
  v->tableDelegate = MakeTable(v, Bit(T::Table), {{"len", TabLen, 1},
                                   {"rawget", TabRawGet, 2},
                                   {"rawset", TabRawSet, 3},
                                   {"rawdelete", TabRawDelete, 2},
                                   {"rawin", TabRawIn, 2},
                                   {"weakref", AnyWeakRef, 1},
                                   {"tostring", AnyToString, 1},
                                   {"clear", TabClear, 1},
                                   {"setdelegate", TabSetDelegate, 2},
                                   {"getdelegate", TabGetDelegate, 1}});
  v->arrayDelegate = MakeTable(v, Bit(T::Array), {{"len", ArrLen, 1},
                                   {"append", ArrAppend, 2},
                                   {"push", ArrAppend, 2},
                                   {"extend", ArrExtend, 2},
                                   {"pop", ArrPop, 1},
                                   {"top", ArrTop, 1},
                                   {"insert", ArrInsert, 3},
                                   {"remove", ArrRemove, 2},
                                   {"resize", ArrResize, -2},
                                   {"sort", ArrSort, -1},
                                   {"reverse", ArrReverse, 1},
                                   {"slice", ArrSlice, -2},
                                   {"weakref", AnyWeakRef, 1},
                                   {"tostring", AnyToString, 1},
                                   {"clear", ArrClear, 1}});
  v->closureDelegate = MakeTable(v, Bit(T::Closure) | Bit(T::NativeClosure), {{"call", FnCall, -1},
                                     {"pcall", FnPCall, -1},
                                     {"acall", FnACall, 2},
                                     {"pacall", FnPACall, 2},
                                     {"bindenv", FnBindEnv, 2},
                                     {"getinfos", FnGetInfos, 1},
                                     {"weakref", AnyWeakRef, 1},
                                     {"tostring", AnyToString, 1}});
  v->generatorDelegate = MakeTable(v, Bit(T::Generator), {{"getstatus", GenGetStatus, 1},
                                       {"weakref", AnyWeakRef, 1},
                                       {"tostring", AnyToString, 1}});
  v->classDelegate = MakeTable(v, Bit(T::Class), {{"instance", ClassInstance, 1},
                                   {"getattributes", ClassGetAttributes, 2},
                                   {"setattributes", ClassSetAttributes, 3},
                                   {"rawin", TabRawIn, 2},
                                   {"rawget", TabRawGet, 2},
                                   {"weakref", AnyWeakRef, 1},
                                   {"tostring", AnyToString, 1}});
  v->weakrefDelegate = MakeTable(v, Bit(T::WeakRef), {{"ref", WeakRefRef, 1},
                                     {"weakref", AnyWeakRef, 1},
                                     {"tostring", AnyToString, 1}});
  v->threadDelegate = MakeTable(v, Bit(T::Thread), {{"call", ThreadCall, -1},
                                    {"wakeup", ThreadWakeup, -1},
                                    {"getstatus", ThreadGetStatus, 1},
                                    {"weakref", AnyWeakRef, 1},
                                    {"tostring", AnyToString, 1}});
  v->instanceDelegate = MakeTable(v, Bit(T::Instance), {{"getclass", InstGetClass, 1},
                                      {"rawget", TabRawGet, 2},
                                      {"rawset", TabRawSet, 3},
                                      {"rawin", TabRawIn, 2},
                                      {"weakref", AnyWeakRef, 1},
                                      {"tostring", AnyToString, 1}});
}

}  // namespace sq
