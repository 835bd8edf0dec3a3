// A `local` as the whole body of an if, a loop or a try lives only for that body: loops do not grow the
// stack turn after turn, and the locals after an if land in the same slots whichever way it went.
local n = 0;
for (local i = 0; i < 200000; i++) local x = i;
while (n < 100000) local y = n++;
do local z = n--; while (n > 0);
foreach (v in array(100000, 1)) local w = v;
try local t = 1; catch (e) local u = e;
print("loops done " + n + "\n");

foreach (flag in [true, false]) {
  if (flag) local a = "then"; else local b = "else";
  local after = "after";
  print(after + "\n");
}
