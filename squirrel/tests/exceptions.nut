// try/catch/throw: any value can be thrown, runtime errors become catchable strings, traps unwind calls.
function say(s) { print(s + "\n"); }
try { throw "text"; } catch (e) { say("string " + e); }
try { throw { code = 7 }; } catch (e) { say("table " + e.code); }
try { throw 42; } catch (e) { say("integer " + e); }
try { local z = 1 / 0; } catch (e) { say("runtime " + e); }
try { local z = 1 % 0; } catch (e) { say("runtime " + e); }
try { null.x; } catch (e) { say("null index: " + e); }
try { local f = 3; f(); } catch (e) { say("call: " + e); }
try { local q = {} + 1; } catch (e) { say("arith: " + e); }
try { local q = [] < 1; } catch (e) { say("compare: " + e); }
function thrower(n) { if (n == 0) throw "deep"; return thrower(n - 1); }
try { thrower(10); } catch (e) { say("unwound " + e); }
local after = 0;
try {
  try { throw "inner"; } catch (e) { say("inner " + e); throw "rethrown"; }
} catch (e) { say("outer " + e); after = 1; }
say("after " + after);
local hits = "";
for (local i = 0; i < 3; i++) {
  try {
    if (i == 1) continue;
    if (i == 2) break;
    hits += "try" + i;
  } catch (e) { }
}
try { throw "after loop"; } catch (e) { hits += " " + e; }
say("loop traps " + hits);
function withTry() {
  try { return "returned"; } catch (e) { return "bad"; }
}
say(withTry());
try { throw "after return"; } catch (e) { say("trap stack intact: " + e); }
local errs = 0;
foreach (v in [1, 0, 2]) {
  try { local r = 10 / v; } catch (e) { errs++; }
}
say("errors in loop " + errs);
try { assert(1 == 2); } catch (e) { say("assert: " + e); }
function runaway(n) { return 1 + runaway(n + 1); }  // not a tail call: the frames pile up
try { runaway(0); } catch (e) { say("runaway: " + e); }
say("still running");
function viaCall(n) { return viaCall.call(this, n + 1); }
try { viaCall(0); } catch (e) { say("nested runaway: " + e); }
local selfish = {};
selfish.setdelegate({ _tostring = function() { return this.tostring(); } });
try { selfish.tostring(); } catch (e) { say("metamethod runaway: " + e); }
