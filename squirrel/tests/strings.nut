// Strings are byte strings: lengths count bytes, bytes 0x80-0xFF pass through, escapes are read byte by byte.
function say(s) { print(s + "\n"); }
local s = "Hello, World";
say("len " + s.len() + " slice " + s.slice(7) + " " + s.slice(0, 5) + " " + s.slice(-5, -1));
say("find " + s.find("World") + " " + s.find("o", 5) + " " + (s.find("xyz") == null));
say("case " + s.tolower() + " " + s.toupper());
say("convert " + ("42".tointeger() + 1) + " " + ("2.5".tofloat() * 2) + " " + (65).tochar() + " " + (7).tofloat() + " " + (7.9).tointeger());
try { "x12".tointeger(); } catch (e) { say("bad number: " + e); }
try { s.slice(5, 2); } catch (e) { say("bad slice: " + e); }
say("index " + s[0] + " " + ("A" + 1) + " " + (1 + "A") + " " + (null + "!") + " " + (true + ""));
local sjis = "‚ ‚¢";
say("sjis bytes " + sjis.len() + " " + sjis);
local trail = "ƒ\n";
say("trail byte escape " + trail.len() + " " + (trail[1] == 10));
local hex = "\x41\x4a";
say("hex escape " + hex);
say("compare " + ("abc" == "abc") + " " + ("abc" < "abd") + " " + ("" < "a"));
local big = ""; for (local i = 0; i < 100; i++) big += i % 10; say("concat " + big.len() + " " + big.slice(95));
