// The script interpreter against Lua 5.4 on the same five pieces of work (the same algorithm, one thread
// each), measured in the same run: each case runs here in-process and in a `lua5.4` process that times
// itself, both as processor time, best of a few runs. Prints one line per case with the ratio ours / Lua and
// the goal for that ratio. Without lua5.4 on the PATH the interpreter's own times are printed and the ratios
// are skipped.
//
// Usage: squirrel_lua_bench [repetitions]
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "squirrel/squirrel.h"

namespace {

struct Case {
  const char* name;
  double goal;      // at most this many times Lua's time
  const char* nut;  // defines run()
  const char* lua;  // defines run()
};

const Case kCases[] = {
    {"integer loop (10M)", 3.0,
     "function run() { local s = 0; for (local i = 0; i < 10000000; i++) s += i; return s; }",
     "function run() local s = 0 for i = 0, 9999999 do s = s + i end return s end"},
    {"method calls (2M)", 1.5,
     "class Counter { n = 0; function add(k) { n += k; return n; } }\n"
     "function run() { local c = Counter(); for (local i = 0; i < 2000000; i++) c.add(1); return c.n; }",
     "local Counter = {} Counter.__index = Counter\n"
     "function Counter.new() return setmetatable({n = 0}, Counter) end\n"
     "function Counter:add(k) self.n = self.n + k return self.n end\n"
     "function run() local c = Counter.new() for i = 1, 2000000 do c:add(1) end return c.n end"},
    {"table and array access", 1.3,
     "function run() {\n"
     "  local t = {}, keys = [], a = array(1000, 0), sum = 0;\n"
     "  for (local i = 0; i < 100; i++) { keys.append(\"k\" + i); t[keys[i]] <- i; }\n"
     "  for (local n = 0; n < 1000; n++) {\n"
     "    for (local i = 0; i < 100; i++) { local k = keys[i]; t[k] = t[k] + 1; }\n"
     "    for (local i = 0; i < 1000; i++) { a[i] = a[i] + 1; sum += a[i]; }\n"
     "  }\n"
     "  return sum;\n"
     "}",
     "function run()\n"
     "  local t, keys, a, sum = {}, {}, {}, 0\n"
     "  for i = 1, 1000 do a[i] = 0 end\n"
     "  for i = 1, 100 do keys[i] = \"k\" .. (i - 1) t[keys[i]] = i - 1 end\n"
     "  for n = 1, 1000 do\n"
     "    for i = 1, 100 do local k = keys[i] t[k] = t[k] + 1 end\n"
     "    for i = 1, 1000 do a[i] = a[i] + 1 sum = sum + a[i] end\n"
     "  end\n"
     "  return sum\n"
     "end"},
    // A string built piece by piece as each language's programmer writes it: appends here, a table of the
    // pieces joined by table.concat in Lua (its `s = s .. x` copies the whole string at every step).
    {"string appends (100k)", 0.3,
     "function run() { local s = \"\"; for (local i = 0; i < 100000; i++) s += \"x\"; return s.len(); }",
     "function run() local t = {} for i = 1, 100000 do t[i] = \"x\" end return #table.concat(t) end"},
    {"fib(30)", 2.5,
     "function fib(n) { if (n < 2) return n; return fib(n - 1) + fib(n - 2); }\n"
     "function run() { return fib(30); }",
     "function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end\n"
     "function run() return fib(30) end"},
};

double CpuMs() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

// Best processor time of `reps` calls of run(), in milliseconds; negative on a script error.
double TimeOurs(const char* src, int reps) {
  HSQUIRRELVM v = sq_open(1024);
  double best = -1;
  if (SQ_SUCCEEDED(sq_compilebuffer(v, src, static_cast<SQInteger>(std::strlen(src)), "bench", SQTrue))) {
    sq_pushroottable(v);
    if (SQ_SUCCEEDED(sq_call(v, 1, SQFalse, SQTrue))) {
      for (int r = 0; r < reps; ++r) {
        sq_pushroottable(v);
        sq_pushstring(v, "run", -1);
        sq_get(v, -2);
        sq_pushroottable(v);
        double t0 = CpuMs();
        bool ok = SQ_SUCCEEDED(sq_call(v, 1, SQTrue, SQTrue));
        double ms = CpuMs() - t0;
        sq_settop(v, 1);
        if (!ok) {
          best = -1;
          break;
        }
        if (best < 0 || ms < best) best = ms;
      }
    }
    sq_pop(v, 1);
  }
  sq_close(v);
  return best;
}

bool HaveLua() { return std::system("lua5.4 -v > /dev/null 2>&1") == 0; }

// Runs the Lua version in its own process; the script reports its best processor time itself.
double TimeLua(const char* src, int reps) {
  char path[] = "/tmp/squirrel_lua_bench_XXXXXX";
  int fd = mkstemp(path);
  if (fd < 0) return -1;
  std::string script = std::string(src) +
                       "\nlocal best\nfor r = 1, " + std::to_string(reps) +
                       " do local t0 = os.clock() run() local ms = (os.clock() - t0) * 1000\n"
                       "  if not best or ms < best then best = ms end end\nprint(string.format('%.3f', best))\n";
  FILE* f = fdopen(fd, "w");
  std::fputs(script.c_str(), f);
  std::fclose(f);
  std::string cmd = std::string("lua5.4 ") + path;
  FILE* p = popen(cmd.c_str(), "r");
  double ms = -1;
  if (p) {
    if (std::fscanf(p, "%lf", &ms) != 1) ms = -1;
    pclose(p);
  }
  std::remove(path);
  return ms;
}

}  // namespace

int main(int argc, char** argv) {
  int reps = argc > 1 ? std::atoi(argv[1]) : 5;
  if (reps < 1) reps = 1;
  bool lua = HaveLua();
  if (!lua) std::printf("lua5.4 not found: ratios skipped\n");
  std::printf("%-24s %10s %10s %8s %6s\n", "case", "ours ms", "lua ms", "ratio", "goal");
  for (const Case& c : kCases) {
    double ours = TimeOurs(c.nut, reps);
    if (!lua) {
      std::printf("%-24s %10.1f %10s %8s %6.1f\n", c.name, ours, "-", "-", c.goal);
      continue;
    }
    double theirs = TimeLua(c.lua, reps);
    if (ours < 0 || theirs <= 0) {
      std::printf("%-24s %10.1f %10.1f %8s %6.1f  (failed)\n", c.name, ours, theirs, "-", c.goal);
      continue;
    }
    double ratio = ours / theirs;
    std::printf("%-24s %10.1f %10.1f %8.2f %6.1f  %s\n", c.name, ours, theirs, ratio, c.goal,
                ratio <= c.goal ? "met" : "NOT MET");
  }
  return 0;
}
