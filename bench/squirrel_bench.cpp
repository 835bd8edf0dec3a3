// Script interpreter throughput: each benchmark compiles a small script once and times calls of its `run`
// function. The cyclic-garbage benchmark reports the peak number of live containers.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstring>
#include <string>

#include "squirrel/squirrel.h"
#include "squirrel/vm.h"

namespace {

// Runs Squirrel scripts inside a VM that each benchmark owns for its whole duration. Construction
// compiles the source and executes its top level, which puts the script's functions into the root
// table, and Run then finds and calls one of them there. Benchmarks build the Script before their
// timing loop, so compilation stays out of the measurement. A compile or runtime error aborts the
// process rather than yielding a misleading time. Root-table state survives from one iteration to
// the next, while locals start afresh.
class Script {
 public:
  explicit Script(const char* src) : v_(sq_open(1024)) {
    if (SQ_FAILED(sq_compilebuffer(v_, src, static_cast<SQInteger>(std::strlen(src)), "bench", SQTrue))) std::abort();
    // The root table is the single argument, serving as `this`. sq_call consumes it but leaves the
    // compiled closure, which the pop below removes.
    sq_pushroottable(v_);
    if (SQ_FAILED(sq_call(v_, 1, SQFalse, SQTrue))) std::abort();
    sq_pop(v_, 1);
  }
  ~Script() { sq_close(v_); }
  // The handle has one owner; a copy would close the same VM twice.
  Script(const Script&) = delete;
  Script& operator=(const Script&) = delete;

  SQInteger Run() {
    sq_pushroottable(v_);
    sq_pushstring(v_, "run", -1);
    // The key is at -1 and the root table at -2; sq_get replaces the key with the function.
    sq_get(v_, -2);
    sq_pushroottable(v_);
    if (SQ_FAILED(sq_call(v_, 1, SQTrue, SQTrue))) std::abort();
    SQInteger r = 0;
    sq_getinteger(v_, -1, &r);
    // Root table, function and result remain here, so popping three restores the starting stack
    // height and repeated runs do not grow it.
    sq_pop(v_, 3);
    return r;
  }
  HSQUIRRELVM vm() const { return v_; }

 private:
  HSQUIRRELVM v_;
};

void BM_Fib27(benchmark::State& state) {
  // One run makes 635621 calls of fib, nearly all the work being calls, comparisons and small
  // additions.
  Script s("function fib(n) { if (n < 2) return n; return fib(n - 1) + fib(n - 2); }\n"
           "function run() { return fib(27); }");
  for (auto _ : state) benchmark::DoNotOptimize(s.Run());
}
BENCHMARK(BM_Fib27)->Unit(benchmark::kMillisecond);

void BM_IntegerAdditions10M(benchmark::State& state) {
  // The sum reaches 49999995000000, which needs a 64-bit SQInteger to be exact.
  Script s("function run() { local s = 0; for (local i = 0; i < 10000000; i++) s += i; return s; }");
  for (auto _ : state) benchmark::DoNotOptimize(s.Run());
}
BENCHMARK(BM_IntegerAdditions10M)->Unit(benchmark::kMillisecond);

void BM_TableReadWrite(benchmark::State& state) {
  Script s("function run() {\n"
           "  local t = {}, keys = [];\n"
           "  for (local i = 0; i < 100; i++) { keys.append(\"k\" + i); t[keys[i]] <- i; }\n"
           "  local sum = 0;\n"
           "  for (local n = 0; n < 10000; n++) foreach (k in keys) { t[k] = t[k] + 1; sum += t[k]; }\n"
           "  return sum;\n"
           "}");
  for (auto _ : state) benchmark::DoNotOptimize(s.Run());
  // An item is one inner turn, two reads and one write: 10000 passes over 100 keys.
  state.SetItemsProcessed(state.iterations() * 1000000);
}
BENCHMARK(BM_TableReadWrite)->Unit(benchmark::kMillisecond);

void BM_ArrayReadWrite(benchmark::State& state) {
  Script s("function run() {\n"
           "  local a = array(1000, 0), sum = 0;\n"
           "  for (local n = 0; n < 1000; n++) for (local i = 0; i < 1000; i++) { a[i] = a[i] + i; sum += a[i]; }\n"
           "  return sum;\n"
           "}");
  for (auto _ : state) benchmark::DoNotOptimize(s.Run());
  state.SetItemsProcessed(state.iterations() * 1000000);
}
BENCHMARK(BM_ArrayReadWrite)->Unit(benchmark::kMillisecond);

void BM_StringConcatenation(benchmark::State& state) {
  Script s("function run() {\n"
           "  local total = 0;\n"
           "  for (local n = 0; n < 100; n++) { local s = \"\"; for (local i = 0; i < 1000; i++) s += \"ab\" + i; "
           "total += s.len(); }\n"
           "  return total;\n"
           "}");
  for (auto _ : state) benchmark::DoNotOptimize(s.Run());
  // An item is one append, 100 strings of 1000 pieces; each also builds a temporary such as "ab7".
  state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(BM_StringConcatenation)->Unit(benchmark::kMillisecond);

void BM_MethodCalls(benchmark::State& state) {
  // Compares a method on a class instance with a function in a table. Counter is new in each run,
  // so the result stays 1000000, whereas tbl.n keeps growing across runs.
  Script s("class Counter { n = 0; function add(k) { n += k; return this; } }\n"
           "::tbl <- { n = 0, add = function(k) { n += k; } };\n"
           "function run() {\n"
           "  local c = Counter();\n"
           "  for (local i = 0; i < 1000000; i++) c.add(1);\n"
           "  for (local i = 0; i < 1000000; i++) tbl.add(1);\n"
           "  return c.n;\n"
           "}");
  for (auto _ : state) benchmark::DoNotOptimize(s.Run());
  state.SetItemsProcessed(state.iterations() * 2000000);
}
BENCHMARK(BM_MethodCalls)->Unit(benchmark::kMillisecond);

// A loop that throws and catches its own error every turn, once in the same function and once from a call.
void BM_CaughtThrow(benchmark::State& state) {
  Script s("function fail(i) { throw i; }\n"
           "function run() {\n"
           "  local n = 0;\n"
           "  for (local i = 0; i < 10000; i++) {\n"
           "    try { throw i; } catch (e) { n += e; }\n"
           "    try { fail(i); } catch (e) { n -= e; }\n"
           "  }\n"
           "  return n;\n"
           "}");
  for (auto _ : state) benchmark::DoNotOptimize(s.Run());
  // Two throws per turn over 10000 turns; n gains and loses i, so it ends at 0.
  state.SetItemsProcessed(state.iterations() * 20000);
}
BENCHMARK(BM_CaughtThrow)->Unit(benchmark::kMillisecond);

void BM_CyclicTables100k(benchmark::State& state) {
  // Each table refers to itself, so reference counting alone cannot free it.
  Script s("function run() { for (local i = 0; i < 100000; i++) { local t = { i = i }; t.self <- t; } return 0; }");
  // Taken after the script is loaded, to subtract the containers that exist before any run.
  int64_t before = s.vm()->heap.containers;
  for (auto _ : state) s.Run();
  // Containers alive at the worst moment: bounded by the collector's threshold, not by the 100000 tables made.
  state.counters["peak_live_containers"] = static_cast<double>(s.vm()->heap.peakContainers - before);
  rusage usage{};
  // This high-water mark covers the whole process, including benchmarks that ran earlier, so
  // filter to this one for a figure of its own.
  getrusage(RUSAGE_SELF, &usage);
  state.counters["process_max_rss_kb"] = static_cast<double>(usage.ru_maxrss);
}
BENCHMARK(BM_CyclicTables100k)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
