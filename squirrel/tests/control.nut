// Statements: if/else, loops, break/continue (also out of nested blocks and a switch), switch fall-through.
function say(s) { print(s + "\n"); }
local out = "";
for (local i = 0; i < 10; i++) {
  if (i == 2) continue;
  if (i == 6) break;
  out += i;
}
say("for " + out);
local n = 0;
while (true) { n++; if (n >= 5) break; }
say("while " + n);
local d = 10;
do { d--; } while (d > 7);
say("do " + d);
out = "";
for (local i = 0; i < 3; i++) {
  for (local j = 0; j < 3; j++) {
    if (j == 1) continue;
    local k = i * 10 + j;
    out += k + ",";
  }
}
say("nested " + out);
function classify(x) {
  local r = "";
  switch (x) {
    case 1: r += "one ";
    case 2: r += "two "; break;
    case "s": r += "string "; break;
    default: r += "other ";
  }
  return r;
}
say("switch " + classify(1) + "|" + classify(2) + "|" + classify("s") + "|" + classify(9));
out = "";
for (local i = 0; i < 5; i++) {
  switch (i) {
    case 1: continue;
    case 3: out += "three"; break;
    default: out += i;
  }
  out += ";";
}
say("switch in loop " + out);
out = "";
foreach (v in [10, 20]) out += v + " ";
foreach (k, v in ["a", "b"]) out += k + "=" + v + " ";
foreach (c in "AB") out += c + " ";
say("foreach " + out);
local t = { x = 1, y = 2, z = 3 };
local sum = 0, keys = 0;
foreach (k, v in t) { sum += v; keys++; }
say("foreach table " + sum + " " + keys);
if (0) say("no"); else if (null) say("no"); else say("else chain");
local empty = 0;
for (;;) { if (++empty > 2) break; }
say("empty for " + empty);
