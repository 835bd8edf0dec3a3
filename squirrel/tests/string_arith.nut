// Of the arithmetic operators only + takes a string and a number (and joins them); the others are errors,
// whatever form the compiler gives them.
function err(fn) { try { return fn(); } catch (e) { return "error: " + e; } }
print(err(function() { return "a" - 1; }) + "\n");
print(err(function() { return "a" - -1; }) + "\n");
print(err(function() { return 1 - "a"; }) + "\n");
print(err(function() { return "a" * 2; }) + "\n");
print(err(function() { local s = "a"; s -= 1; return s; }) + "\n");
print(err(function() { local t = { s = "a" }; t.s -= 1; return t.s; }) + "\n");
print(("a" + 1) + " " + ("a" + -1) + " " + (1 + "a") + "\n");
class V { v = 0; constructor(x) { v = x; } function _add(o) { return "add"; } function _sub(o) { return "sub"; } }
print((V(1) - 1) + " " + (V(1) + 1) + "\n");
