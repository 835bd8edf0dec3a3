// A loop condition is tested after the body, but an error in it still reports the condition's own line.
local n = null, s = 0;
for (local i = 0;
     i < n;
     i++) {
  s += i;
}
