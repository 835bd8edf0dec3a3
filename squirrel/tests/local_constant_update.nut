// A local updated by a constant (local op= constant) gives what the general operators give, for every type the
// local may hold and every operator.
function say(s) { print(s + "\n"); }

local i = 7;
i += 5; i -= 2; i *= 3; i /= 4; i %= 5;
local wrap = 2147483647;
wrap += 1;
local low = -2147483647 - 1;
low -= 1;
local m = 65536;
m *= 65536;
say("integers " + i + " " + wrap + " " + low + " " + m);

local f = 1.5;
f += 2; f *= 0.5; f -= 1; f /= 4;
local mixed = 3;
mixed += 0.25;
say("floats " + f + " " + mixed);

// A string grows in place only when the local holds it alone.
local s = "a";
local shared = s;
s += "b";
s += "c";
local t = s;
s += "d";
local n = "n";
n += 12;
local b = 5;
b += "x";
say("strings " + s + " " + t + " " + shared + " " + n + " " + b);

// In a loop, and with the local read between the updates.
local acc = "", count = 0;
for (local k = 0; k < 5; k++) { acc += "-"; count += 2; acc += count; }
say("loop " + acc + " " + count);

function fails(f) { try { f(); } catch (e) { return e; } return "no error"; }
say("null: " + fails(function() { local z = null; z += 1; }));
say("table: " + fails(function() { local z = {}; z -= "q"; }));
say("modulo by zero: " + fails(function() { local z = 5; z %= 0; }));
say("division by zero: " + fails(function() { local z = 5; z /= 0; }));
// An instance's operator is called with the constant.
class V { x = 0; constructor(v) { x = v; } function _add(o) { return V(x + o); } function _sub(o) { return V(x - o * 2); } }
local v = V(1);
v += 10;
v -= 3;
say("metamethods " + v.x);
