// The interpreter's shortcuts for common forms (locals updated in place, conditions fused with their jump,
// loops that test at the bottom) must give the same results as the general paths.
function say(s) { print(s + "\n"); }
function err(f) {
  try { f(); } catch (e) { return e; }
  return "no error";
}

// A string grows in place only when the appending local holds it alone; every other holder keeps its value.
local a = "ab";
local b = a;
b += "c";
local t = { s = "x" };
local s = t.s;
s += "y";
local kept = [];
local grow = "";
for (local i = 0; i < 3; i++) { grow += "z"; kept.append(grow); }
local key = "k";
local tab = {};
tab[key] <- 1;
key += "2";
local w = "weak";
w += "ly";
local ref = w.weakref();
w += "!";
say("shared strings " + a + " " + b + " " + t.s + " " + s + " " + kept[0] + kept[1] + kept[2] + " " +
    tab.k + ("k2" in tab) + " " + ref.ref() + " " + w);
local mixed = "n";
mixed += 5;
mixed += 1.5;
mixed += null;
local self = "me";
self += self;
say("appends " + mixed + " " + self);
// A string that grows where it has room after a lookup took its hash is found, compared and stored by its new
// value, as the same text made any other way is.
local keyed = { abc = 1, abcd = 2 };
local probe = "a";
probe += "b";
probe += "c";
local before = keyed[probe];
probe += "d";
local made = {};
made[probe] <- "m";
say("grown key " + before + " " + keyed[probe] + " " + (probe == "ab" + "cd") + " " + made.abcd + " " +
    ("abcd" in made));

// Arithmetic on locals and with small literals, across types.
local i1 = 2147483647, f1 = 1.5, other = 2;
i1 += 1;
f1 += other;
other -= 0.5;
say("local arithmetic " + i1 + " " + f1 + " " + other + " " + (2147483647 + 1) + " " + ("a" + 1) + " " +
    (1.5 + 1) + " " + (f1 - 1) + " " + (10 - -3));
local obj = { v = 1 };
obj.v += 2;
say("field arithmetic " + obj.v + " " + err(function() { local q = {}; q += 1; }));

// Loop conditions of every kind.
local out = "";
for (local x = 0.5; x < 3; x += 1) out += x + ",";
for (local str = "a"; str < "aaa"; str += "a") out += str + ",";
local n = 0;
while (n != 3) n++;
out += n + ",";
do n--; while (n > 0);
out += n + ",";
for (local j = 0; ; j++) { if (j == 2) break; out += "j" + j + ","; }
for (local j = 0; j < 5; j++) { if (j % 2) continue; out += j + ","; }
local lim = 3;
// The last comparison of these conditions is one a short-circuit jump passes by: the jump must still reach
// the loop's test, with the stack as the condition leaves it.
for (local j = 0; j < lim && j != 5; j++) out += "&" + j + ",";
local afterAnd = "a";
for (local j = 0; j < 2 || j == 9; j++) out += "|" + j + ",";
out += afterAnd + ",";
for (local j = 3; j >= 0 ? j > 1 : false; j--) out += "?" + j + ",";
say("loops " + out);
local depth = 0;
local cmpErr = err(function() : (depth) { for (local j = 0; j < null; j++) depth++; });
say("bad condition: " + cmpErr);

// Indexing with locals.
local arr = [10, 20], tk = "v", idx = 1, missing = 5;
say("indexing " + arr[idx] + " " + obj[tk] + " " + err(function() : (arr, missing) { return arr[missing]; }) +
    " " + err(function() : (obj, missing) { return obj[missing]; }));
local logged = [];
local proxy = {}.setdelegate({ _set = function(k, v) : (logged) { logged.append(k + "=" + v); } });
proxy.zz = 4;
say("set through _set " + logged[0]);

// Counted loops: stepping and testing in one go must match the separate step and test.
out = "";
for (local i = 5; i > 2; i--) out += i;
for (local i = 0; i < 0; i++) out += "never";
for (local x = 0.5; x < 3; x++) out += " " + x;
for (local i = 0; i < 10; i++) { if (i == 1) i = 7; out += " " + i; }
for (local i = 0; i != 4; i++) { if (i == 2) continue; out += " c" + i; }
for (local i = 2147483646; i > 0; i++) out += " w" + i;
say("counted " + out);
say("bad step: " + err(function() { for (local i = 0; i < 3; i++) i = "s"; }));

// Stores through locals.
local store = [0, 0], skey = "v", sidx = 1;
local result = (store[sidx] = 7);
obj[skey] = "set";
say("stores " + store[1] + " " + result + " " + obj.v + " " + err(function() : (obj, missing) { obj[missing] = 1; }) +
    " " + err(function() : (store, missing) { store[missing] = 1; }));
