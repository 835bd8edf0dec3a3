// Values and heap objects of the VM. Objects are reference counted; containers (anything that can hold a value)
// are also linked into their VM's list so that the cycle collector can find reference cycles that counting
// alone never frees.
#ifndef SQUIRREL_OBJECT_H
#define SQUIRREL_OBJECT_H

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "squirrel/squirrel.h"

namespace sq {

// Bytes the C heap holds for script data, across the process: every script object, its strings, and the
// storage of its arrays, tables, functions and threads, each block with the heap's own share of it. The VM
// stops a script whose data would grow past its heap's `memoryLimit`, as it stops one that runs past its step
// budget.
int64_t ScriptBytes();
void AddScriptBytes(int64_t delta);
// Hands the pages of the C heap that are free back to the system: after a stopped script's data, hundreds of
// megabytes of small blocks, was freed, which the heap would otherwise keep for a process that will not ask
// for them again.
void ReturnFreeMemoryToSystem();

// What the C heap sets aside for a block of `n` bytes: the block rounded up to 16 bytes with its size word,
// 32 bytes at the least. Counting that rather than `n` keeps ScriptBytes near what the process really holds
// for many small blocks.
constexpr int64_t HeapFootprint(size_t n) {
  const auto rounded = static_cast<int64_t>((n + 8 + 15) & ~size_t{15});
  return rounded < 32 ? 32 : rounded;
}

// The allocator of the storage script objects hold: counts what it holds into ScriptBytes.
template <class U>
struct CountedAllocator {
  using value_type = U;
  CountedAllocator() = default;
  template <class V>
  CountedAllocator(const CountedAllocator<V>&) {}  // NOLINT(google-explicit-constructor)
  U* allocate(size_t n) {
    U* p = std::allocator<U>().allocate(n);
    AddScriptBytes(HeapFootprint(n * sizeof(U)));
    return p;
  }
  void deallocate(U* p, size_t n) {
    AddScriptBytes(-HeapFootprint(n * sizeof(U)));
    std::allocator<U>().deallocate(p, n);
  }
  template <class V>
  bool operator==(const CountedAllocator<V>&) const { return true; }
  template <class V>
  bool operator!=(const CountedAllocator<V>&) const { return false; }
};

template <class U>
using CountedVector = std::vector<U, CountedAllocator<U>>;

enum class T : uint8_t {
  Null, Integer, Float, Bool, UserPointer,
  // Reference-counted from here on.
  String, Table, Array, Closure, NativeClosure, Class, Instance, Generator, FuncProto, WeakRef, Thread
};

struct Object;
struct String;
struct Table;
struct Array;
struct Closure;
struct NativeClosure;
struct Class;
struct Instance;
struct Generator;
struct FuncProto;
struct WeakRef;
struct Thread;
struct Heap;
class VM;

struct Object {
  int32_t rc = 0;
  T type;
  bool hasWeakRefs = false;  // some WeakRef points here and must be cleared when this object dies
  explicit Object(T t) : type(t) {}
  virtual ~Object() = default;
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;
  // Every object counts into ScriptBytes at its own size (the virtual destructor hands the sized release the
  // size of the object's own type).
  // Never inlined, as a pair: inlined into a new-expression, the compiler's check of allocation pairs would
  // see the global new under the class's delete.
  [[gnu::noinline]] static void* operator new(size_t n);
  [[gnu::noinline]] static void operator delete(void* p, size_t n);
};

void ReleaseObject(Object* o);

struct Value {
  T type = T::Null;
  union {
    int32_t i;
    float f;
    bool b;
    void* p;
    Object* o;
  };

  Value() : i(0) {}
  Value(const Value& v) : type(v.type), o(v.o) { if (IsRef()) ++o->rc; }
  Value(Value&& v) noexcept : type(v.type), o(v.o) { v.type = T::Null; }
  explicit Value(Object* obj) : type(obj->type), o(obj) { ++o->rc; }
  ~Value() { if (IsRef()) Drop(); }
  // The old value is released after the new one is in place: its destruction may run code that reads this
  // slot.
  Value& operator=(const Value& v) {
    if (v.IsRef()) ++v.o->rc;
    Object* old = IsRef() ? o : nullptr;
    type = v.type;
    o = v.o;
    if (old && --old->rc == 0) ReleaseObject(old);
    return *this;
  }
  Value& operator=(Value&& v) noexcept {
    if (this != &v) {
      Object* old = IsRef() ? o : nullptr;
      type = v.type;
      o = v.o;
      v.type = T::Null;
      if (old && --old->rc == 0) ReleaseObject(old);
    }
    return *this;
  }

  static Value Int(int32_t n) { Value v; v.type = T::Integer; v.i = n; return v; }
  static Value Flt(float n) { Value v; v.type = T::Float; v.o = nullptr; v.f = n; return v; }
  static Value Bool(bool n) { Value v; v.type = T::Bool; v.o = nullptr; v.b = n; return v; }
  static Value Ptr(void* n) { Value v; v.type = T::UserPointer; v.p = n; return v; }

  bool IsRef() const { return type >= T::String; }
  bool IsNull() const { return type == T::Null; }
  bool IsNumber() const { return type == T::Integer || type == T::Float; }
  void SetNull() {
    if (IsRef()) {
      Object* old = o;
      type = T::Null;
      if (--old->rc == 0) ReleaseObject(old);
    } else {
      type = T::Null;
    }
  }
  bool Truthy() const {
    switch (type) {
      case T::Null: return false;
      case T::Integer: return i != 0;
      case T::Float: return f != 0.0f;
      case T::Bool: return b;
      default: return true;
    }
  }
  float ToFloat() const { return type == T::Integer ? static_cast<float>(i) : f; }
  int32_t ToInt() const;

  String* str() const { return reinterpret_cast<String*>(o); }
  Table* tab() const { return reinterpret_cast<Table*>(o); }
  Array* arr() const { return reinterpret_cast<Array*>(o); }
  Closure* clo() const { return reinterpret_cast<Closure*>(o); }
  NativeClosure* ncl() const { return reinterpret_cast<NativeClosure*>(o); }
  Class* cls() const { return reinterpret_cast<Class*>(o); }
  Instance* ins() const { return reinterpret_cast<Instance*>(o); }
  Generator* gen() const { return reinterpret_cast<Generator*>(o); }
  FuncProto* proto() const { return reinterpret_cast<FuncProto*>(o); }
  WeakRef* weak() const { return reinterpret_cast<WeakRef*>(o); }
  Thread* thr() const { return reinterpret_cast<Thread*>(o); }

 private:
  void Drop() {
    if (--o->rc == 0) ReleaseObject(o);
  }
};

// Identity for table keys and ==: numbers compare by value across int and float only in ==, keys are typed.
bool RawEqual(const Value& a, const Value& b);
uint32_t HashOf(const Value& v);

// Byte string. Any byte may appear, including 0 and 0x80-0xFF. Scripts see strings as immutable; the one
// exception is AppendInPlace, used when the appending local holds the only reference, so that nobody can
// tell. The hash is computed when first needed (most strings built by concatenation are never a key).
struct String : Object {
  uint32_t len;
  uint32_t cap;  // bytes available in `data` before the terminator
  char* data;    // zero-terminated (the terminator is not part of len)
  String(const char* s, size_t n);
  // The concatenation of a and b, copied once.
  String(std::string_view a, std::string_view b);
  ~String() override;
  std::string_view view() const { return {data, len}; }
  uint32_t Hash() {
    if (!hashed) {
      uint32_t h = 2166136261U;
      for (uint32_t k = 0; k < len; ++k) h = (h ^ static_cast<uint8_t>(data[k])) * 16777619U;
      hash = h;
      hashed = true;
    }
    return hash;
  }
  // Nobody but the one reference to this string can see it (no weak references, not interned): a change made
  // to it in place cannot be told from a new string.
  bool Unshared() const { return rc == 1 && !hasWeakRefs && !internHeap; }
  // Appends when this string is unshared and growing it keeps ScriptBytes within `limit`; false otherwise. The
  // piece that fits in the room already there is written here; growing is out of line.
  bool AppendInPlace(std::string_view s, int64_t limit) {
    if (!Unshared()) return false;
    if (s.size() > cap - len || (s.data() >= data && s.data() <= data + cap)) return AppendGrowing(s, limit);
    AppendInRoom(s.data(), static_cast<uint32_t>(s.size()));
    return true;
  }
  // Appends n bytes that fit in the room there is (n <= cap - len) and do not lie in this string; the caller
  // has made sure the string is unshared.
  [[gnu::always_inline]] void AppendInRoom(const char* s, uint32_t n) {
    if (n == 1)
      data[len] = *s;
    else
      std::memcpy(data + len, s, n);
    len += n;
    data[len] = 0;
    hashed = false;
  }
  Heap* internHeap = nullptr;  // set while the heap's intern table lists this string

 private:
  bool AppendGrowing(std::string_view s, int64_t limit);
  uint32_t hash = 0;
  bool hashed = false;
};

struct GcLink {
  GcLink* gcprev = nullptr;
  GcLink* gcnext = nullptr;
};

// A container tracked by the cycle collector.
struct GcObject : Object, GcLink {
  Heap* heap;
  int32_t gcrefs = 0;
  bool gcmark = false;
  GcObject(T t, Heap* h);
  ~GcObject() override;
  // Calls f for every value this object holds.
  virtual void Traverse(void (*f)(const Value&, void*), void* ctx) = 0;
  // Drops every held value (breaks cycles).
  virtual void Clear() = 0;
};

// Tables keep their slots in insertion order (dense array) with a hash index of slot numbers, which makes
// iteration with an integer cursor trivial and stable across inserts.
struct Table : GcObject {
  struct Slot {
    Value key;  // Null marks a deleted slot.
    Value val;
  };
  std::vector<Slot, CountedAllocator<Slot>> slots;
  std::vector<int32_t, CountedAllocator<int32_t>> index;  // -1 empty, -2 tombstone, else slot number.
  uint32_t live = 0;
  Value delegate;
  explicit Table(Heap* h) : GcObject(T::Table, h) {}
  int32_t Find(const Value& key) const;
  bool Get(const Value& key, Value& out) const;
  Value* GetPtr(const Value& key);
  void Set(const Value& key, const Value& val);  // insert or overwrite
  bool Remove(const Value& key);
  void ClearSlots();
  uint32_t Size() const { return live; }
  // Next live slot at or after `pos`, or -1.
  int32_t NextSlot(int32_t pos) const;
  void Traverse(void (*f)(const Value&, void*), void* ctx) override;
  void Clear() override;

 private:
  void Rehash(size_t newcap);
};

using Values = CountedVector<Value>;

struct Array : GcObject {
  Values items;
  explicit Array(Heap* h) : GcObject(T::Array, h) {}
  void Traverse(void (*f)(const Value&, void*), void* ctx) override;
  void Clear() override { Values tmp; tmp.swap(items); }
};

struct Instr {
  uint8_t op;
  uint8_t b;    // small operand (flags, counts)
  uint16_t c;   // second operand
  int32_t a;    // main operand
};

// Where a closure's captured value comes from when the closure is made.
struct OuterSource {
  enum Kind : uint8_t { Local, Outer, Stack } kind;
  int32_t index;
};

// Where the code from `pc` on came from: its line, and a column of that line inside the statement the code
// belongs to (where the token read when the statement's first instruction was made lies). Where a line holds
// several statements, the column tells which one.
struct LineInfo {
  int32_t pc;
  int32_t line;
  int32_t column;
};

struct LocalInfo {
  Value name;
  int32_t slot;
  int32_t startpc;
  int32_t endpc;
};

struct FuncProto : GcObject {
  CountedVector<Instr> code;
  Values constants;
  Values protos;  // nested FuncProtos
  Values outerNames;
  CountedVector<OuterSource> outerSources;
  CountedVector<LocalInfo> locals;
  CountedVector<LineInfo> lines;  // pc ascending
  Value name;
  Value source;
  int32_t nparams = 0;   // including `this`
  int32_t ndefaults = 0;  // trailing parameters with a default value (kept at the end of the closure's outers)
  bool varargs = false;
  bool generator = false;
  bool debugInfo = false;  // compiled with line events for the debug hook
  int32_t stacksize = 0;  // slots needed above the frame base
  explicit FuncProto(Heap* h) : GcObject(T::FuncProto, h) {}
  int32_t LineAt(int32_t pc) const;
  int32_t ColumnAt(int32_t pc) const;  // 0: not known
  void Traverse(void (*f)(const Value&, void*), void* ctx) override;
  void Clear() override;
};

struct Closure : GcObject {
  Value proto;  // FuncProto
  Values outers;
  Value env;  // bound `this` (bindenv), null when unbound
  Value owner;  // the class this function was first made a member of (what `base` is relative to)
  explicit Closure(Heap* h) : GcObject(T::Closure, h) {}
  FuncProto* fp() const { return proto.proto(); }
  void Traverse(void (*f)(const Value&, void*), void* ctx) override;
  void Clear() override;
};

struct NativeClosure : GcObject {
  SQFUNCTION fn = nullptr;
  Values outers;
  Value name;
  Value env;
  int32_t nparamscheck = 0;  // 0: any count
  // The types `this` may have, one bit (1 << T) each; 0: any. The built-in methods read `this` as their own
  // type without looking, and .call, bindenv or a table slot can hand them anything.
  uint32_t thisTypes = 0;
  explicit NativeClosure(Heap* h) : GcObject(T::NativeClosure, h) {}
  void Traverse(void (*f)(const Value&, void*), void* ctx) override;
  void Clear() override;
};

struct Class : GcObject {
  Value base;     // Class or null
  Value members;  // Table: methods, static and default field values
  Value fieldNames;  // Array of names of non-static, non-function members (copied into each instance)
  Value attributes;        // of the class itself
  Value memberAttributes;  // Table: member name -> its attributes
  bool locked = false;  // set once an instance exists
  // Once locked, the member table's keys stay where they are and every instance holds exactly the fields
  // named in fieldNames: per member slot, 1 when its key is one of them (an instance's field hides it).
  CountedVector<uint8_t> fieldSlot;
  explicit Class(Heap* h) : GcObject(T::Class, h) {}
  void Traverse(void (*f)(const Value&, void*), void* ctx) override;
  void Clear() override;
};

struct Instance : GcObject {
  Value cls;
  Value fields;  // Table
  explicit Instance(Heap* h) : GcObject(T::Instance, h) {}
  void Traverse(void (*f)(const Value&, void*), void* ctx) override;
  void Clear() override;
};

// A suspended script function: its frame's slots and where it stopped.
struct Generator : GcObject {
  enum State : uint8_t { Suspended, Running, Dead } state = Suspended;
  Value closure;
  Values stack;  // the frame's slots, `this` first
  int32_t pc = 0;
  int32_t sp = 0;  // evaluation stack height relative to the base
  Value vargv;
  // try blocks open at the yield: (stack height relative to the base, handler), restored on resume.
  CountedVector<std::pair<int32_t, const Instr*>> traps;
  explicit Generator(Heap* h) : GcObject(T::Generator, h) {}
  void Traverse(void (*f)(const Value&, void*), void* ctx) override;
  void Clear() override;
};

// A script thread (newthread): a VM of its own that runs one function and can suspend independently.
struct Thread : GcObject {
  VM* vm = nullptr;  // owned
  Value func;
  explicit Thread(Heap* h) : GcObject(T::Thread, h) {}
  ~Thread() override;
  void Traverse(void (*f)(const Value&, void*), void* ctx) override;
  void Clear() override;
};

// Observes an object without keeping it alive; the object clears it when it dies.
struct WeakRef : Object {
  Object* target;
  explicit WeakRef(Object* t);
  ~WeakRef() override;
  Value Get() const { return target ? Value(target) : Value(); }
};

struct Heap {
  GcLink head;  // sentinel of the container list
  int64_t containers = 0;
  int64_t peakContainers = 0;  // most containers alive at once (for memory figures)
  int64_t allocatedSinceGc = 0;
  int64_t threshold = 8192;
  bool collecting = false;
  int32_t runDepth = 0;  // nested runs across the VM and its threads (each one recurses on the C++ stack)
  // When >= 0, the interpreter counts backward jumps and calls (every instruction in the hooked loop) down and
  // raises an error at every one once this runs out, so a runaway script ends (tests set it directly).
  int64_t stepBudget = -1;
  // The host's guard against a run that never returns (sq_setrunawayguard): when the budget runs out the
  // plain loop asks `budgetSpent`; true refills the budget with `budgetRefill` and the run goes on, false
  // leaves it at 0, so the run ends with an error at that and every later check (a `try` cannot keep it).
  uint32_t (*budgetSpent)(VM* v, void* context) = nullptr;  // an SQRUNAWAYHOOK
  void* budgetContext = nullptr;
  int64_t budgetRefill = 0;
  // The most ScriptBytes a script may hold: past it the VM raises "out of memory".
  int64_t memoryLimit = int64_t{512} << 20;
  // Names the compiler and the library make are shared, so that a key usually matches by identity.
  std::unordered_map<std::string_view, String*, std::hash<std::string_view>, std::equal_to<>,
                     CountedAllocator<std::pair<const std::string_view, String*>>>
      interned;
  Value Intern(std::string_view s);
  Heap();
  ~Heap();
  void Link(GcObject* o);
  void Unlink(GcObject* o);
  // Frees every container that only other garbage refers to. Values held outside containers (the VM's
  // stack, handles) count as roots because their reference counts are not explained by container edges.
  int32_t Collect();
  // Breaks every remaining container's references: used when the whole VM goes away.
  void ClearAll();
};

const char* TypeName(T t);
SQObjectType ApiType(T t);

}  // namespace sq

#endif  // SQUIRREL_OBJECT_H
