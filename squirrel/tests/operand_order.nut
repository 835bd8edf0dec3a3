// A local left operand is read when its operator runs, after the right operand.
local x = 5; x = x + (x = 1); print(x + "\n");
local y = 5; print((y + y--) + "\n");
local z = 3; print((z * (z += 2)) + " " + (z - ++z) + " " + (z < (z = 100)) + " " + z + "\n");
local s = "a"; print((s + (s = "b")) + "\n");
local t = { k = 1 }; print((t in (t = { n = 1 }, { [t] = 1 })) + "\n");
local c = 1; c += (c = 10); print(c + "\n");
local d = 2; d = d - (d++); print(d + "\n");
