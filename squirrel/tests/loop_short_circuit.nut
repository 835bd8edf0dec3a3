// Loop conditions whose last comparison follows `||`, `&&` or `?:`: the short-circuit jump must land on the
// loop's own test, and the stack must be as high after the loop as before it.
local j = 0;
while (j < 3 || j == 100) j++;
local after = "kept";
print(j + " " + after + "\n");
local k = 0;
for (local i = 0; i < 4 && i != 100 ? i != 50 : i == 60; i++) k++;
local after2 = "kept";
print(k + " " + after2 + "\n");
local n = 0, m = 0;
while (n < 5 && m == 0) n++;
local after3 = "kept";
print(n + " " + after3 + "\n");
local w = 0;
while (w >= 3 ? false : w != 100) w++;
print(w + "\n");
local turns = 0;
for (local i = 0, lim = 2; i < lim || i == 2 && i != 7; i++) turns++;
print(turns + "\n");
// The same conditions inside a function, with locals declared after the loop.
function count(limit) {
  local c = 0;
  while (c < limit || c == -1) c++;
  local tail = c * 2;
  return tail;
}
print(count(4) + "\n");
