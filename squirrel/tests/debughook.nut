// The debug hook: call and return events always, line events only for code compiled with debug info on.
function say(s) { print(s + "\n"); }
function join(list) {
  local s = "";
  foreach (i, e in list) s += (i > 0 ? ", " : "") + e;
  return s;
}
local events = [];
function hook(ev, src, line, name) : (events) { events.append(ev.tochar() + " " + name + ":" + line); }

function add(a, b) {
  local c = a + b;
  return c;
}
setdebughook(hook);
local r = add(1, 2);
setdebughook(null);
say("without debug info (" + r + "): " + join(events));

events.clear();
enabledebuginfo(true);
local traced = compilestring("function twice(x) {\n  local y = x * 2;\n  return y;\n}\nreturn twice(5);", "traced");
enabledebuginfo(false);
setdebughook(hook);
r = traced();
setdebughook(null);
say("with debug info (" + r + "): " + join(events));

events.clear();
add(3, 4);
say("removed: " + events.len());
try { setdebughook(42); } catch (e) { say("bad hook: " + e); }
// An error raised by the hook reaches the script like any other error.
setdebughook(function(ev, src, line, name) { if (ev == 'r') throw "hook failed in " + name; });
local caught = null;
try { add(1, 1); } catch (e) { caught = e; }
setdebughook(null);
say("caught " + caught);
