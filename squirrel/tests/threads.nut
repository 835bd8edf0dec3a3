// Threads: newthread runs a function that can suspend on its own; call and wakeup exchange values with it.
function say(s) { print(s + "\n"); }
function worker(a, b) {
  local got = suspend(a + b);
  say("worker woke with " + got);
  local again = suspend("second");
  return "done " + again;
}
local t = newthread(worker);
say("status " + t.getstatus());
say("call returned " + t.call(1, 2));
say("status " + t.getstatus());
say("wakeup returned " + t.wakeup("hello"));
say("wakeup returned " + t.wakeup(7));
say("status " + t.getstatus());
try { t.wakeup(); } catch (e) { say("idle wakeup: " + e); }
local failing = newthread(function() { suspend(1); throw "inside thread"; });
failing.call();
try { failing.wakeup(); } catch (e) { say("thread error: " + e); }
::count <- 0;
local ticker = newthread(function() { while (true) { ::count++; suspend(::count); } });
ticker.call();
for (local i = 0; i < 3; i++) ticker.wakeup();
say("ticker " + ::count + " " + typeof ticker);
local loop = newthread(function() { local me = null; suspend(); });
loop.call();
loop = null;
collectgarbage();
say("suspended thread dropped");
