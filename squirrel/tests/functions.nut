// Functions, recursion, free variables (declared explicitly, copied when the closure is made), varargs,
// `this`, call helpers.
function say(s) { print(s + "\n"); }
function fact(n) { return n <= 1 ? 1 : n * fact(n - 1); }
say("fact " + fact(10));
local x = 10, y = 20;
local explicit = function(a) : (x, y) { return a + x + y; };
x = 1000;
say("free vars frozen " + explicit(1));
local captured = function() : (y) { return y * 2; };
y = 0;
say("captured by value " + captured());
// An outer local that is not declared as a free variable is not visible: the name is looked up in `this`
// and then in the root table.
::shadowed <- "root";
local shadowed = "local";
local undeclared = function() { return shadowed; };
say("undeclared outer reads " + undeclared());
try { (function() { return y; })(); } catch (e) { say("undeclared missing: " + e); }
function outer() {
  local start = 5;
  return function(n) : (start) {
    return function() : (start, n) { return start + n; };
  };
}
say("nested capture " + outer()(3)());
local counter = function() : (x) { x++; return x; };
say("step on a free variable " + counter() + " " + counter() + " " + x);
function va(first, ...) {
  local s = first + ":" + vargc;
  for (local i = 0; i < vargc; i++) s += "," + vargv[i];
  return s;
}
say("varargs " + va(1) + " " + va(1, 2, 3));
local obj = { name = "obj", get = function() { return this.name; } };
say("this " + obj.get());
function whoami() { return this.name; }
local other = { name = "other" };
say("call " + whoami.call(other) + " " + whoami.acall([obj]));
local bound = whoami.bindenv(other);
say("bindenv " + bound());
try { (function() { throw "x"; }).pcall(this); } catch (e) { say("pcall " + e); }
try { fact(); } catch (e) { say("wrong args: " + e); }
function deep(n) { return n == 0 ? 0 : 1 + deep(n - 1); }
say("deep " + deep(5000));
local f = function() { return callee(); };
say("callee " + (f() == f));
local info = fact.getinfos();
say("infos " + info.name + " " + info.parameters.len());
function ::rooted() { return "rooted"; }
say("root function " + rooted());
local t = {};
function t::member() { return "member"; }
say("table function " + t.member());
// A returned call reuses the frame: tail recursion runs in constant space.
function countdown(n, acc) { if (n == 0) return acc; return countdown(n - 1, acc + 1); }
say("tail calls " + countdown(500000, 0));
function tailInTry(n) { try { if (n == 0) return "bottom"; return tailInTry(n - 1); } catch (e) { return e; } }
say("tail call under try " + tailInTry(100));
class Maker { v = 0; constructor(n) { v = n; return helper(); } function helper() { return 99; } }
say("constructor keeps its instance " + Maker(5).v);
function tailToNative(a) { return a.len(); }
say("tail call to a native " + tailToNative([1, 2, 3]));
function tailBadArgs() { return countdown(1); }
try { tailBadArgs(); } catch (e) { say("tail call with bad arguments: " + e); }
