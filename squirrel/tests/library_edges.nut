// Base library behaviour scripts rely on: number parsing, sorting, pcall, and the error texts.
function say(s) { print(s + "\n"); }
function err(f) {
  try { f(); } catch (e) { return e; }
  return "no error";
}

// String conversions read the longest number at the start, as the C library's conversions do: a string that
// holds a "." as a float, any other as an integer, whichever conversion is asked for.
local ints = ["12x", "3.7", "  -42", "+7 apples", "0x1F", "99999999999", ".5", "1.5e3", "-.75", "2.5e-1x", "1e3",
              "12x.5", "1.5e20"];
local s = "";
foreach (x in ints) s += x.tointeger() + " ";
say("tointeger " + s);
local floats = ["2.5kg", " -1.25e2x", ".5", "7.", "0x1F", "1e", "3e+1", "1.5e3", "25e-1", "25e-1 ok.", "-8"];
s = "";
foreach (x in floats) s += x.tofloat() + " ";
say("tofloat " + s);
foreach (x in ["", "abc", " ", "-", "."]) say("[" + x + "] " + err(function() : (x) { return x.tofloat(); }) + " / " +
                                             err(function() : (x) { return x.tointeger(); }));

// A comparator's float answer counts by its integer part.
local a = [30, 10, 20, 0];
a.sort(function(x, y) { return (x - y) / 10.0; });
s = "";
foreach (v in a) s += v + " ";
say("float comparator " + s);
say("bad comparator: " + err(function() { [2, 1].sort(function(x, y) { return "no"; }); }));

// Error texts of the built-in methods and the VM.
say(err(function() { [].top(); }));
say(err(function() { [].pop(); }));
say(err(function() { [1].insert(5, 0); }));
say(err(function() { [1].remove(1); }));
say(err(function() { [1, 2].slice(1, 0); }));
say(err(function() { "ab".slice(3); }));
say(err(function() { ({}).rawget("k"); }));
say(err(function() { newthread(function() {}).wakeup(); }));
function va(...) { return vargv[vargc]; }
say(err(function() { va(1); }));
