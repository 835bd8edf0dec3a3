// Literals, arithmetic with 32-bit wrap-around, bitwise and shift operators, comparisons, typeof.
function say(s) { print(s + "\n"); }
say("int " + 7 + " " + -3 + " " + 0x1F + " " + 'A' + " " + 0xFFFFFFFF);
say("float " + 1.5 + " " + 2.0 + " " + 1e3 + " " + 0.1);
say("wrap " + (2147483647 + 1) + " " + (-2147483647 - 2) + " " + (65536 * 65536));
say("div " + (7 / 2) + " " + (-7 / 2) + " " + (7 % 3) + " " + (-7 % 3) + " " + (7.0 / 2));
say("mixed " + (1 + 0.5) + " " + (3 * 1.5) + " " + typeof (1 + 1.0));
say("bits " + (6 & 3) + " " + (6 | 3) + " " + (6 ^ 3) + " " + ~0);
say("shift " + (1 << 4) + " " + (-16 >> 2) + " " + (-16 >>> 28) + " " + (1 << 32));
say("cmp " + (1 < 2) + " " + (2 <= 1) + " " + ("a" < "b") + " " + (1 == 1.0) + " " + (null == null));
say("3way " + (1 <=> 2) + " " + (2 <=> 2) + " " + ("b" <=> "a"));
say("logic " + (true && false) + " " + (null || "x") + " " + (!0) + " " + (0 && crash()));
say("ternary " + (1 ? "yes" : "no") + " " + (null ? "yes" : "no"));
say("typeof " + typeof 1 + " " + typeof 1.0 + " " + typeof "s" + " " + typeof true + " " + typeof null
    + " " + typeof {} + " " + typeof [] + " " + typeof say);
local a = 5;
a += 3; a -= 1; a *= 2; a /= 7; a %= 3;
say("compound " + a);
local i = 0;
say("incr " + i++ + " " + i + " " + ++i + " " + i-- + " " + --i);
local f = 1.5;
f++;
say("float incr " + f);
say("escapes [" + "\t" + "] " + "\x41\x42" + " " + "q\"q" + " " + @"C:\path" + " " + @"say ""hi""");
say("neg literal " + -2147483648 + " " + -(1.5));
const LIMIT = 10;
enum Color { Red, Green = 5, Blue }
say("const " + LIMIT + " " + Color.Red + " " + Color.Green + " " + Color.Blue);
say("line " + __LINE__);
