// Generators: yield suspends the function, resume continues it, foreach drives it to the end.
function say(s) { print(s + "\n"); }
function range(from, to) {
  for (local i = from; i < to; i++) yield i;
  return null;
}
local g = range(0, 3);
say("status " + g.getstatus());
say("resume " + resume g + " " + resume g + " " + resume g);
resume g;
say("status " + g.getstatus());
try { resume g; } catch (e) { say("dead: " + e); }
local s = "";
foreach (v in range(5, 9)) s += v;
say("foreach " + s);
function fib() { local a = 0, b = 1; while (true) { yield a; local t = a + b; a = b; b = t; } }
local f = fib(), out = "";
for (local i = 0; i < 10; i++) out += resume f + " ";
say("fib " + out);
