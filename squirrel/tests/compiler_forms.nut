// Forms of the language that are settled when a script is compiled.
function say(s) { print(s + "\n"); }
function compileError(src) {
  try { compilestring(src); } catch (e) { return e; }
  return "compiled";
}

// Enum members without a value count on from the previous member without a value.
enum E { A, B = 5, C, D = "text", F }
say("enum " + E.A + " " + E.B + " " + E.C + " " + E.D + " " + E.F);

// Default parameter values: functions, function expressions, methods and constructors.
function withDefaults(a, b = 2, c = "c") { return a + "," + b + "," + c; }
say("defaults " + withDefaults(1) + " " + withDefaults(1, 5) + " " + withDefaults(1, 5, 9));
local base = 10;
local expr = function(x, y = base * 2) { return x + y; };
base = 0;  // the default was taken when the function was made
say("expression default " + expr(1) + " " + expr(1, 1));
class Point {
  x = 0; y = 0;
  constructor(px = 3, py = 4) { x = px; y = py; }
  function scaled(k = 10) { return (x * k) + ":" + (y * k); }
}
say("method defaults " + Point().scaled() + " " + Point(1).scaled(2) + " " + Point(1, 2).scaled());
say("defaults with varargs: " + compileError("function f(a, b = \"b\", ...) {}"));
try { withDefaults(); } catch (e) { say("too few: " + e); }
try { withDefaults(1, 2, 3, 4); } catch (e) { say("too many: " + e); }
say("default before plain: " + compileError("function f(a = 1, b) {}"));

// The comma operator evaluates left to right and gives the last value.
local pairs = "";
local i, j;
for (i = 0, j = 10; i < j; i++, j -= 3) pairs += i + "-" + j + " ";
say("comma for " + pairs);
local y;
y = 5, y++;
say("comma statement " + y + " " + (1, 2) + " " + (y = 1, y + 1));

// Constants and enums live in the constant table and reach code compiled later.
const LIMIT = 42;
say("later const " + compilestring("return LIMIT + E.C;")());
say("const table " + getconsttable().LIMIT + " " + getconsttable().E.B);
local mine = { SPEED = 7 };
local old = setconsttable(mine);
say("swapped const table " + compilestring("return SPEED;")() + " " + (old.LIMIT));
setconsttable(old);
say("restored " + compilestring("return LIMIT;")());
local shadow = function() { local LIMIT = 1; return LIMIT; };
say("local shadows const " + shadow());

// Free variables are copies frozen into the closure: never assigned, and steps act on a temporary.
local k = 100;
local bump = function() : (k) { local a = k++; local b = ++k; local c = (k += 5); return a + " " + b + " " + c + " " + k; };
say("free steps " + bump() + " / " + bump() + " / outer " + k);
say("free assign: " + compileError("local k = 1; local f = function() : (k) { k = 2; };"));

// `in` and `instanceof` bind like `&&`, with bitwise-or operands.
local t = { a = 1, [3] = "three" };
say("in precedence " + ("a" in t && true) + " " + (1 | 2 in t) + " " + (false && "a" in t));
class Animal {}
local pet = Animal();
say("instanceof precedence " + (pet instanceof Animal && 1 == 1) + " " + ("a" in t == true));

// Error texts the compiler reports.
say(compileError("local 5 = 1;"));
say(compileError("local x = ;"));
say(compileError("class 5 {}"));
say(compileError("local c = 'ab';"));
say(compileError("local c = 0x123456789;"));
