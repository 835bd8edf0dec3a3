// One place in the code that reads, writes or calls a named member meets many containers: each must give
// that container's own member wherever its slot lies, also after slots were removed and the table packed.
function say(s) { print(s + "\n"); }

function getX(o) { return o.x; }
function addX(o, n) { o.x += n; return o.x; }
function callF(o) { return o.f(); }

// The same key at different slots of different tables, read and updated at one site.
local tables = [{ x = 1 }, { a = 0, b = 0, x = 2 }, { c = 0, x = 3, d = 0 }];
local line = "";
foreach (t in tables) line += getX(t) + ":" + addX(t, 10) + " ";
say("tables " + line);

// Slots removed: the table packs its slots, so the key moves to another one.
local packed = { p = 1, q = 2, r = 3, x = 4 };
say("before " + getX(packed) + " " + addX(packed, 1));
delete packed.p;
delete packed.q;
say("after delete " + getX(packed) + " " + addX(packed, 1));
packed.p <- 7;
delete packed.r;
say("moved again " + getX(packed) + " " + addX(packed, 1) + " " + packed.p);
// A key removed is gone at the same site, and back once added again.
delete packed.x;
say("removed: " + ("x" in packed));
try { getX(packed); } catch (e) { say("read of a removed key: " + e); }
packed.x <- 100;
say("added again " + getX(packed));

// A field in one class is a method in another, at the same place of their member lists.
class A { x = 5; f = null; constructor() { f = 1; } }
class B { function x() { return "method"; } function f() { return "B.f"; } }
class C { y = 0; x = 6; function f() { return "C.f " + x; } }
local a = A(), b = B(), c = C();
say("fields " + getX(a) + " " + getX(c) + " " + typeof getX(b));
say("updated " + addX(a, 1) + " " + addX(c, 2) + " " + getX(a) + " " + getX(c));
say("calls " + callF(b) + " " + callF(c) + " " + callF(b));
try { addX(b, 1); } catch (e) { say("a method updated: " + e); }
try { callF(a); } catch (e) { say("a field called: " + e); }

// Updates in place keep the arithmetic of the general path.
local n = { x = 2147483647 };
say("wrap " + addX(n, 1));
local fl = { x = 1.5 };
say("float " + addX(fl, 1));
local sx = { x = "s" };
say("string " + addX(sx, 1));
local big = { x = 3 };
function mulX(o, k) { o.x *= k; return o.x; }
function subX(o, k) { o.x -= k; return o.x; }
say("mul sub " + mulX(big, 5) + " " + subX(big, 20) + " " + mulX(n, 2));

// A method replaced in its class after instances exist is the one called, at a site that called the old one.
class D { function f() { return "old"; } }
local d = D();
say("before " + callF(d));
D.f = function() { return "new"; };
say("replaced " + callF(d) + " " + callF(D()));
// A member holding a function as a field's default value stays an instance's own field.
class E { f = null; }
local e1 = E(), e2 = E();
e1.f = function() { return "e1"; };
e2.f = function() { return "e2"; };
say("fields called " + callF(e1) + " " + callF(e2) + " " + callF(b));
