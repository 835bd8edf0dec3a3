#include "squirrel/object.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <new>
#include <unordered_map>
#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace sq {

namespace {

std::atomic<int64_t> g_scriptBytes{0};

// Releasing one object can release a long chain (a linked list of tables); freeing iteratively keeps the
// C++ stack flat however long the chain is.
thread_local bool t_releasing = false;
thread_local std::vector<Object*>* t_pending = nullptr;

uint32_t MixHash(uint32_t x) {
  x ^= x >> 16;
  x *= 0x7feb352dU;
  x ^= x >> 15;
  x *= 0x846ca68bU;
  x ^= x >> 16;
  return x;
}

// Weak references by target. Only touched while weak references exist; a lock keeps several VMs on
// different threads safe.
std::mutex g_weakMutex;
using WeakList = CountedVector<WeakRef*>;
std::unordered_map<Object*, WeakList, std::hash<Object*>, std::equal_to<>,
                   CountedAllocator<std::pair<Object* const, WeakList>>>
    g_weakRefs;

void Destroy(Object* o) {
  if (o->hasWeakRefs) {
    std::lock_guard<std::mutex> lock(g_weakMutex);
    auto it = g_weakRefs.find(o);
    if (it != g_weakRefs.end()) {
      for (WeakRef* w : it->second) w->target = nullptr;
      g_weakRefs.erase(it);
    }
  }
  delete o;
}

}  // namespace

WeakRef::WeakRef(Object* t) : Object(T::WeakRef), target(t) {
  std::lock_guard<std::mutex> lock(g_weakMutex);
  g_weakRefs[t].push_back(this);
  t->hasWeakRefs = true;
}

WeakRef::~WeakRef() {
  if (!target) return;
  std::lock_guard<std::mutex> lock(g_weakMutex);
  auto it = g_weakRefs.find(target);
  if (it == g_weakRefs.end()) return;
  auto& list = it->second;
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
  if (list.empty()) {
    target->hasWeakRefs = false;
    g_weakRefs.erase(it);
  }
}

void ReleaseObject(Object* o) {
  if (t_releasing) {
    t_pending->push_back(o);
    return;
  }
  std::vector<Object*> pending;
  t_pending = &pending;
  t_releasing = true;
  Destroy(o);
  while (!pending.empty()) {
    Object* next = pending.back();
    pending.pop_back();
    Destroy(next);
  }
  t_releasing = false;
  t_pending = nullptr;
}

int32_t Value::ToInt() const {
  if (type == T::Integer) return i;
  if (type == T::Float) {
    // Out-of-range floats would be undefined in C++; clamp them the way a 32-bit conversion saturates.
    if (std::isnan(f)) return 0;
    if (f >= 2147483648.0f) return INT32_MAX;
    if (f <= -2147483648.0f) return INT32_MIN;
    return static_cast<int32_t>(f);
  }
  if (type == T::Bool) return b ? 1 : 0;
  return 0;
}

bool RawEqual(const Value& a, const Value& b) {
  if (a.type != b.type) return false;
  switch (a.type) {
    case T::Null: return true;
    case T::Integer: return a.i == b.i;
    case T::Float: return a.f == b.f;
    case T::Bool: return a.b == b.b;
    case T::UserPointer: return a.p == b.p;
    case T::String:
      return a.o == b.o || (a.str()->len == b.str()->len &&
                            std::memcmp(a.str()->data, b.str()->data, a.str()->len) == 0);
    default: return a.o == b.o;
  }
}

uint32_t HashOf(const Value& v) {
  switch (v.type) {
    case T::Null: return 0;
    case T::Integer: return MixHash(static_cast<uint32_t>(v.i));
    case T::Float: {
      uint32_t bits;
      std::memcpy(&bits, &v.f, 4);
      return MixHash(bits ^ 0x9e3779b9U);
    }
    case T::Bool: return v.b ? 1 : 2;
    case T::String: return v.str()->Hash();
    default: {
      auto x = reinterpret_cast<uintptr_t>(v.p);
      return MixHash(static_cast<uint32_t>(x >> 4) ^ static_cast<uint32_t>(x >> 32));
    }
  }
}

int64_t ScriptBytes() { return g_scriptBytes.load(std::memory_order_relaxed); }
void AddScriptBytes(int64_t delta) { g_scriptBytes.fetch_add(delta, std::memory_order_relaxed); }

void ReturnFreeMemoryToSystem() {
#ifdef __GLIBC__
  malloc_trim(0);
#endif
}

String::String(const char* s, size_t n) : Object(T::String), len(static_cast<uint32_t>(n)), cap(len) {
  data = static_cast<char*>(std::malloc(n + 1));
  if (!data) throw std::bad_alloc();
  AddScriptBytes(HeapFootprint(n + 1));
  if (n) std::memcpy(data, s, n);
  data[n] = 0;
}

String::String(std::string_view a, std::string_view b)
    : Object(T::String), len(static_cast<uint32_t>(a.size() + b.size())), cap(len) {
  data = static_cast<char*>(std::malloc(static_cast<size_t>(len) + 1));
  if (!data) throw std::bad_alloc();
  AddScriptBytes(HeapFootprint(size_t{len} + 1));
  if (!a.empty()) std::memcpy(data, a.data(), a.size());
  if (!b.empty()) std::memcpy(data + a.size(), b.data(), b.size());
  data[len] = 0;
}

String::~String() {
  if (internHeap) internHeap->interned.erase(view());
  AddScriptBytes(-HeapFootprint(size_t{cap} + 1));
  std::free(data);
}

bool String::AppendGrowing(std::string_view s, int64_t limit) {
  if (s.data() >= data && s.data() <= data + cap) return false;  // a piece of this very string
  size_t need = static_cast<size_t>(len) + s.size();
  if (need > UINT32_MAX - 1) return false;
  if (need > cap) {
    // Grow geometrically so that a loop of appends copies each byte a bounded number of times.
    size_t newcap = std::max<size_t>(need, static_cast<size_t>(cap) * 2);
    if (newcap < 16) newcap = 16;
    if (newcap > UINT32_MAX - 1) newcap = need;
    const int64_t more = HeapFootprint(newcap + 1) - HeapFootprint(size_t{cap} + 1);
    if (ScriptBytes() + more > limit) return false;  // the caller says why
    char* p = static_cast<char*>(std::realloc(data, newcap + 1));
    if (!p) return false;
    AddScriptBytes(more);
    data = p;
    cap = static_cast<uint32_t>(newcap);
  }
  std::memcpy(data + len, s.data(), s.size());
  len = static_cast<uint32_t>(need);
  data[len] = 0;
  hashed = false;
  return true;
}

GcObject::GcObject(T t, Heap* h) : Object(t), heap(h) {
  if (heap) heap->Link(this);
}

GcObject::~GcObject() {
  if (heap) heap->Unlink(this);
}

// ---- Table

int32_t Table::Find(const Value& key) const {
  if (index.empty()) return -1;
  size_t mask = index.size() - 1;
  uint32_t h = key.type == T::String ? key.str()->Hash() : HashOf(key);
  size_t i = h & mask;
  for (;;) {
    int32_t e = index[i];
    if (e == -1) return -1;
    if (e >= 0) {
      const Value& k = slots[static_cast<size_t>(e)].key;
      if (k.type == key.type) {
        if (key.type == T::String) {
          // Names usually match by identity (interned); otherwise the cached hashes rule out most others.
          if (k.o == key.o || (k.str()->Hash() == h && RawEqual(k, key))) return e;
        } else if (RawEqual(k, key)) {
          return e;
        }
      }
    }
    i = (i + 1) & mask;
  }
}

bool Table::Get(const Value& key, Value& out) const {
  int32_t e = Find(key);
  if (e < 0) return false;
  out = slots[e].val;
  return true;
}

Value* Table::GetPtr(const Value& key) {
  int32_t e = Find(key);
  return e < 0 ? nullptr : &slots[e].val;
}

void Table::Rehash(size_t newcap) {
  if (live < slots.size()) {
    decltype(slots) packed;
    packed.reserve(live + 1);
    for (auto& s : slots)
      if (!s.key.IsNull()) packed.push_back(std::move(s));
    slots.swap(packed);
  }
  index.assign(newcap, -1);
  size_t mask = newcap - 1;
  for (size_t n = 0; n < slots.size(); ++n) {
    size_t i = HashOf(slots[n].key) & mask;
    while (index[i] != -1) i = (i + 1) & mask;
    index[i] = static_cast<int32_t>(n);
  }
}

void Table::Set(const Value& key, const Value& val) {
  int32_t e = Find(key);
  if (e >= 0) {
    slots[e].val = val;
    return;
  }
  if ((slots.size() + 1) * 2 > index.size()) {
    size_t cap = 8;
    while (cap < (live + 1) * 2 + 2) cap <<= 1;
    Rehash(cap);
  }
  slots.push_back(Slot{key, val});
  size_t mask = index.size() - 1;
  size_t i = HashOf(key) & mask;
  while (index[i] >= 0) i = (i + 1) & mask;
  index[i] = static_cast<int32_t>(slots.size() - 1);
  ++live;
}

bool Table::Remove(const Value& key) {
  if (index.empty()) return false;
  size_t mask = index.size() - 1;
  size_t i = HashOf(key) & mask;
  for (;;) {
    int32_t e = index[i];
    if (e == -1) return false;
    if (e >= 0 && RawEqual(slots[e].key, key)) {
      index[i] = -2;
      Value k(std::move(slots[e].key));
      Value v(std::move(slots[e].val));
      --live;
      return true;
    }
    i = (i + 1) & mask;
  }
}

void Table::ClearSlots() {
  decltype(slots) tmp;
  tmp.swap(slots);
  index.clear();
  live = 0;
}

int32_t Table::NextSlot(int32_t pos) const {
  for (size_t i = static_cast<size_t>(pos < 0 ? 0 : pos); i < slots.size(); ++i)
    if (!slots[i].key.IsNull()) return static_cast<int32_t>(i);
  return -1;
}

void Table::Traverse(void (*f)(const Value&, void*), void* ctx) {
  for (auto& s : slots) {
    f(s.key, ctx);
    f(s.val, ctx);
  }
  f(delegate, ctx);
}

void Table::Clear() {
  ClearSlots();
  delegate.SetNull();
}

void Array::Traverse(void (*f)(const Value&, void*), void* ctx) {
  for (auto& v : items) f(v, ctx);
}

namespace {
// The record in effect at `pc`, or null before the first one.
const LineInfo* LineRecordAt(const CountedVector<LineInfo>& lines, int32_t pc) {
  // The debug hook asks once per instruction, so this is a binary search over the ascending pcs.
  auto it = std::upper_bound(lines.begin(), lines.end(), pc, [](int32_t p, const LineInfo& e) { return p < e.pc; });
  return it == lines.begin() ? nullptr : &*std::prev(it);
}
}  // namespace

int32_t FuncProto::LineAt(int32_t pc) const {
  const LineInfo* l = LineRecordAt(lines, pc);
  return l != nullptr ? l->line : 0;
}

int32_t FuncProto::ColumnAt(int32_t pc) const {
  const LineInfo* l = LineRecordAt(lines, pc);
  return l != nullptr ? l->column : 0;
}

void FuncProto::Traverse(void (*f)(const Value&, void*), void* ctx) {
  for (auto& v : constants) f(v, ctx);
  for (auto& v : protos) f(v, ctx);
}

void FuncProto::Clear() {
  Values a, b;
  a.swap(constants);
  b.swap(protos);
}

void Closure::Traverse(void (*f)(const Value&, void*), void* ctx) {
  f(proto, ctx);
  for (auto& v : outers) f(v, ctx);
  f(env, ctx);
  f(owner, ctx);
}

void Closure::Clear() {
  Values tmp;
  tmp.swap(outers);
  env.SetNull();
  owner.SetNull();
  proto.SetNull();
}

void NativeClosure::Traverse(void (*f)(const Value&, void*), void* ctx) {
  for (auto& v : outers) f(v, ctx);
  f(env, ctx);
}

void NativeClosure::Clear() {
  Values tmp;
  tmp.swap(outers);
  env.SetNull();
}

void Class::Traverse(void (*f)(const Value&, void*), void* ctx) {
  f(base, ctx);
  f(members, ctx);
  f(fieldNames, ctx);
  f(attributes, ctx);
  f(memberAttributes, ctx);
}

void Class::Clear() {
  memberAttributes.SetNull();
  base.SetNull();
  members.SetNull();
  fieldNames.SetNull();
  attributes.SetNull();
}

void Instance::Traverse(void (*f)(const Value&, void*), void* ctx) {
  f(cls, ctx);
  f(fields, ctx);
}

void Instance::Clear() {
  cls.SetNull();
  fields.SetNull();
}

void Generator::Traverse(void (*f)(const Value&, void*), void* ctx) {
  f(closure, ctx);
  for (auto& v : stack) f(v, ctx);
  f(vargv, ctx);
}

void Generator::Clear() {
  Values tmp;
  tmp.swap(stack);
  closure.SetNull();
  vargv.SetNull();
  state = Dead;
}

// ---- Heap

Heap::Heap() { head.gcprev = head.gcnext = &head; }

Value Heap::Intern(std::string_view s) {
  auto it = interned.find(s);
  if (it != interned.end()) return Value(it->second);
  auto* str = new String(s.data(), s.size());
  str->internHeap = this;
  interned.emplace(str->view(), str);
  return Value(str);
}

Heap::~Heap() {
  for (auto& [name, str] : interned) str->internHeap = nullptr;
  interned.clear();
  // Anything still linked outlives the heap only if a host leaked a value; detach it so that its later
  // destruction does not touch freed memory.
  GcLink* l = head.gcnext;
  while (l != &head) {
    GcLink* next = l->gcnext;
    static_cast<GcObject*>(l)->heap = nullptr;
    l->gcprev = l->gcnext = nullptr;
    l = next;
  }
}

void Heap::Link(GcObject* o) {
  o->gcnext = head.gcnext;
  o->gcprev = &head;
  head.gcnext->gcprev = o;
  head.gcnext = o;
  if (++containers > peakContainers) peakContainers = containers;
  ++allocatedSinceGc;
}

void Heap::Unlink(GcObject* o) {
  o->gcprev->gcnext = o->gcnext;
  o->gcnext->gcprev = o->gcprev;
  o->gcprev = o->gcnext = nullptr;
  --containers;
}

namespace {

bool IsContainer(const Value& v) { return v.IsRef() && v.type != T::String && v.type != T::WeakRef; }

void DecRef(const Value& v, void*) {
  if (IsContainer(v)) static_cast<GcObject*>(v.o)->gcrefs--;
}

void MarkPush(const Value& v, void* ctx) {
  if (!IsContainer(v)) return;
  auto* g = static_cast<GcObject*>(v.o);
  if (g->gcmark) return;
  g->gcmark = true;
  static_cast<std::vector<GcObject*>*>(ctx)->push_back(g);
}

void FreeGarbage(std::vector<GcObject*>& garbage) {
  for (GcObject* g : garbage) ++g->rc;
  for (GcObject* g : garbage) g->Clear();
  for (GcObject* g : garbage)
    if (--g->rc == 0) ReleaseObject(g);
}

}  // namespace

int32_t Heap::Collect() {
  if (collecting) return 0;
  collecting = true;
  std::vector<GcObject*> all;
  all.reserve(static_cast<size_t>(containers));
  for (GcLink* l = head.gcnext; l != &head; l = l->gcnext) {
    auto* g = static_cast<GcObject*>(l);
    g->gcrefs = g->rc;
    g->gcmark = false;
    all.push_back(g);
  }
  for (GcObject* g : all) g->Traverse(DecRef, nullptr);
  std::vector<GcObject*> work;
  for (GcObject* g : all) {
    if (g->gcrefs > 0 && !g->gcmark) {
      g->gcmark = true;
      work.push_back(g);
    }
  }
  while (!work.empty()) {
    GcObject* g = work.back();
    work.pop_back();
    g->Traverse(MarkPush, &work);
  }
  std::vector<GcObject*> garbage;
  for (GcObject* g : all)
    if (!g->gcmark) garbage.push_back(g);
  FreeGarbage(garbage);
  allocatedSinceGc = 0;
  threshold = std::max<int64_t>(8192, containers);
  collecting = false;
  return static_cast<int32_t>(garbage.size());
}

void Heap::ClearAll() {
  collecting = true;
  std::vector<GcObject*> all;
  for (GcLink* l = head.gcnext; l != &head; l = l->gcnext) all.push_back(static_cast<GcObject*>(l));
  FreeGarbage(all);
  collecting = false;
}

const char* TypeName(T t) {
  switch (t) {
    case T::Null: return "null";
    case T::Integer: return "integer";
    case T::Float: return "float";
    case T::Bool: return "bool";
    case T::UserPointer: return "userpointer";
    case T::String: return "string";
    case T::Table: return "table";
    case T::Array: return "array";
    case T::Closure: return "function";
    case T::NativeClosure: return "function";
    case T::Class: return "class";
    case T::Instance: return "instance";
    case T::Generator: return "generator";
    case T::FuncProto: return "funcproto";
    case T::WeakRef: return "weakref";
    case T::Thread: return "thread";
  }
  return "unknown";
}

SQObjectType ApiType(T t) {
  switch (t) {
    case T::Null: return OT_NULL;
    case T::Integer: return OT_INTEGER;
    case T::Float: return OT_FLOAT;
    case T::Bool: return OT_BOOL;
    case T::UserPointer: return OT_USERPOINTER;
    case T::String: return OT_STRING;
    case T::Table: return OT_TABLE;
    case T::Array: return OT_ARRAY;
    case T::Closure: return OT_CLOSURE;
    case T::NativeClosure: return OT_NATIVECLOSURE;
    case T::Class: return OT_CLASS;
    case T::Instance: return OT_INSTANCE;
    case T::Generator: return OT_GENERATOR;
    case T::FuncProto: return OT_FUNCPROTO;
    case T::WeakRef: return OT_WEAKREF;
    case T::Thread: return OT_THREAD;
  }
  return OT_NULL;
}

void* Object::operator new(size_t n) {
  void* p = ::operator new(n);
  AddScriptBytes(HeapFootprint(n));
  return p;
}

void Object::operator delete(void* p, size_t n) {
  AddScriptBytes(-HeapFootprint(n));
  ::operator delete(p);
}

}  // namespace sq
