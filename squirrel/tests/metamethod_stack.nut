// Metamethods reached from slot creation and deletion run on the interpreter's own stack: the values the
// caller has pending must survive them, even when they grow the stack far enough to move it.
function deep(n) { if (n > 0) return deep(n - 1) + 1; return 0; }

local d = {
  _newslot = function(k, v) { deep(400); rawset(k, v * 10); },
  _delslot = function(k) { deep(400); local old = rawget(k); rawdelete(k); return old; }
};
local t = {}.setdelegate(d);
for (local i = 0; i < 3; i++) {
  print("pending " + i + " " + (t["k" + i] <- i + 1) + "\n");
}
foreach (k in ["k0", "k1", "k2"]) print(k + "=" + t[k] + "\n");
print("deleted " + "k1" + " " + (delete t.k1) + " left " + t.len() + "\n");

// A bad vargv index is an error of its own; the locals stay intact.
function varargs(...) {
  local key = {}.setdelegate({ _tostring = function() { local x = 1, y = 2, z = 3; return "key"; } });
  local a = "kept", b = "too";
  try { local v = vargv[key]; } catch (e) { print(e + "\n"); }
  print(a + " " + b + "\n");
}
varargs(1, 2);
