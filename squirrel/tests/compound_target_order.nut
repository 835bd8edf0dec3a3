// A compound assignment reads its target when the right side has run.
class C {
  w = 1;
  function bump() { w = 10; return 1; }
  function own() { w += bump(); return w; }
}
local o = C(); o.w += o.bump(); print(o.w + "\n");
print(C().own() + "\n");
local a = [1]; function f(arr) { arr[0] = 10; return 1; }
a[0] += f(a); print(a[0] + "\n");
::g <- 2; function setg() { ::g = 30; return 3; }
::g *= setg(); print(::g + "\n");
g = 2; g -= setg(); print(g + "\n");
local t = { n = "x" }; t.n += (t.n = "y"); print(t.n + "\n");
// A missing target is still an error.
try { t.missing += 1; } catch (e) { print(e + "\n"); }
