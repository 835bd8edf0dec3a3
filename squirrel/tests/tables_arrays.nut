// Tables, arrays, delegates and metamethods, root access with ::, clone, in, delete.
function say(s) { print(s + "\n"); }
local t = { a = 1, ["b"] = 2, c = "three" };
t.d <- 4;
t[5] <- "five";
say("table " + t.a + " " + t.b + " " + t.c + " " + t.d + " " + t[5] + " len " + t.len());
say("in " + ("a" in t) + " " + ("zz" in t) + " " + (5 in t));
say("delete " + delete t.a + " " + ("a" in t) + " " + t.len());
try { t.nothere = 1; } catch (e) { say("assign missing: " + e); }
try { local v = t.nothere; } catch (e) { say("read missing: " + e); }
say("raw " + t.rawget("b") + " " + t.rawin("c") + " " + t.rawset("e", 9).e);
local c = clone t;
c.b = 100;
say("clone " + t.b + " " + c.b);
local arr = [3, 1, 2];
arr.append(5); arr.push(4);
say("array " + arr.len() + " top " + arr.top() + " [1] " + arr[1]);
arr.sort();
local s = ""; foreach (v in arr) s += v; say("sorted " + s);
arr.sort(function(a, b) { return b <=> a; });
s = ""; foreach (v in arr) s += v; say("sorted desc " + s);
arr.reverse(); arr.insert(0, 0); say("removed " + arr.remove(1) + " popped " + arr.pop());
s = ""; foreach (v in arr) s += v; say("now " + s);
say("slice " + arr.slice(1).len() + " " + arr.slice(-1)[0] + " " + arr.slice(0, 2)[1]);
arr.resize(6, "x"); say("resize " + arr.len() + " " + arr[5]);
arr.extend([7, 8]); say("extend " + arr.len());
local a2 = array(3, 0); a2[1] = 9; say("array() " + a2[0] + a2[1] + a2[2]);
try { a2[10] = 1; } catch (e) { say("bad index: " + e); }
arr.clear(); say("clear " + arr.len());
::globalvalue <- 42;
say("root " + ::globalvalue + " " + getroottable().globalvalue);
local base = { greet = function() { return "hello from " + this.name; } };
local derived = delegate base : { name = "derived" };
say("delegate " + derived.greet() + " " + (derived.getdelegate() == base));
local plain = { name = "plain" };
plain.setdelegate(base);
say("setdelegate " + plain.greet());
local vec = { x = 1, y = 2 };
local vecops = {
  _add = function(o) { local r = { x = x + o.x, y = y + o.y }; r.setdelegate(getdelegate()); return r; },
  _tostring = function() { return "(" + x + "," + y + ")"; },
  _get = function(k) { return "missing " + k; }
};
vec.setdelegate(vecops);
local sum = vec + vec;
say("metamethods " + sum.x + "," + sum.y + " " + vec.tostring() + " " + vec.nothing);
local nested = { inner = { list = [1, [2, 3]] } };
say("nested " + nested.inner.list[1][0]);
nested.inner.list[1][0] = "changed";
say("nested set " + nested.inner.list[1][0]);
local log = [];
local guarded = { real = 1 };
guarded.setdelegate({
  _newslot = function(k, v) : (log) { log.append("newslot " + k); rawset(k, v * 10); },
  _delslot = function(k) : (log) { log.append("delslot " + k); return rawdelete(k); }
});
guarded.extra <- 5;
delete guarded.real;
say("slot hooks " + log[0] + ", " + log[1] + " -> " + guarded.extra + " " + ("real" in guarded));
local countdown = { n = 3 };
countdown.setdelegate({
  _nexti = function(prev) { local next = prev == null ? 0 : prev + 1; return next < n ? next : null; },
  _get = function(i) { return "item" + i; }
});
local items = "";
foreach (k, v in countdown) items += k + "=" + v + " ";
say("nexti " + items);
