// Lexical corners and the inheritance/delegation keywords: octal and other literals, the `parent`
// pseudo-slot, `base` inside class methods, try blocks that span a yield.
function say(s) { print(s + "\n"); }
function compileError(src) {
  try { compilestring(src); } catch (e) { return e; }
  return "compiled";
}

say("octal " + 0755 + " " + 010 + " " + 00 + " " + 0 + " " + -017);
say("octal wraps " + 037777777777);
say("other literals " + 0xFF + " " + 'a' + " " + 1.e2 + " " + 1.5e-1 + " " + 0.25 + " " + 012.5);
say("bad octal: " + compileError("local x = 0789;"));
say("bad suffix: " + compileError("local x = 012abc;"));
say("sizes " + _charsize_ + " " + _intsize_ + " " + _floatsize_);

local proto = { kind = "proto" };
local child = delegate proto : { name = "child" };
say("parent " + (child.parent == proto) + " " + child.parent.kind + " " + ({}.parent == null));
say("parent of parent " + (child.parent.parent == null));
say("assign parent: " + compileError("local t = {}; t.parent = {};"));
try { local a = [1]; a.parent; } catch (e) { say("array parent: " + e); }
local keyed = {};
keyed["parent"] <- "a slot";
say("slot named parent " + keyed["parent"]);

class Shape {
  name = null;
  constructor(n) { name = n; }
  function describe() { return "shape " + name; }
  function area() { return 0; }
}
class Rect extends Shape {
  w = 0; h = 0;
  constructor(n, ww, hh) { base.constructor(n); w = ww; h = hh; }
  function describe() { return "rect(" + base.describe() + ")"; }
  function area() { return w * h; }
}
class Square extends Rect {
  constructor(n, s) { base.constructor(n, s, s); }
  function describe() { return "square(" + base.describe() + ")"; }
  function baseArea() { return base.area(); }
}
function Square::later() { return base.describe(); }
local sq = Square("sq", 3);
say("base chain " + sq.describe() + " area " + sq.area() + " via base " + sq.baseArea());
say("base is the class " + (Square.baseArea.call(sq) == 9) + " " + (Rect.describe.call(sq) == "rect(shape sq)"));
say("method added later " + sq.later());
::base <- "global base";
function notAMethod() { return base; }
say("outside classes " + notAMethod());
function withLocal() { local base = 7; return base; }
say("local named base " + withLocal());

function gen() {
  try {
    yield 1;
    throw "boom";
  } catch (e) {
    yield "caught " + e;
  }
  yield 3;
}
local out = "";
foreach (v in gen()) out += v + ";";
say("try across yield " + out);
