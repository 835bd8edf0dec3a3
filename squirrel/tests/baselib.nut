// Base library functions and the default delegates not covered elsewhere.
function say(s) { print(s + "\n"); }
local f = compilestring("return 6 * 7;", "snippet");
say("compilestring " + f());
try { compilestring("return (;"); } catch (e) { say("compilestring error: " + e); }
say("type " + type(1) + " " + type(2.5) + " " + type("s") + " " + type(null) + " " + type([]) + " " + type(say));
function where() { local info = getstackinfos(1); return info.func + " " + info.src + " " + info.line; }
say("stackinfos " + where());
function locals() { local marker = 99; return getstackinfos(1).locals.marker; }
say("stackinfos locals " + locals());
local root = getroottable();
root.newglobal <- "set through getroottable";
say(newglobal);
say("number delegates " + (3).tostring() + " " + (3.75).tointeger() + " " + (true).tointeger() + " " + (2).tofloat() / 4);
say("string delegates " + "x".tostring() + " " + "10".tofloat() + " " + "-12".tointeger());
local t = { a = 1 };
say("table delegates " + t.rawdelete("a") + " " + t.len() + " " + (t.rawdelete("none") == null));
t.clear();
local g = function() { yield 1; };
say("function infos " + g.getinfos().name + " " + g.getinfos().native + " " + print.getinfos().native);
say("version " + (typeof _version_));
