// How tables, classes, instances and weak references behave when scripts read and write them.
function say(s) { print(s + "\n"); }
function err(f) {
  try { f(); } catch (e) { return e; }
  return "no error";
}

// A weak reference stored in a table slot, an array element or an instance field reads as its object, and as
// null once the object is gone; a local keeps the weak reference itself.
local obj = { name = "target" };
local holder = { w = obj.weakref() };
local list = [obj.weakref()];
class Box { w = null; }
local box = Box();
box.w = obj.weakref();
local viaForeach = "";
foreach (v in holder) viaForeach += typeof v;
foreach (v in list) viaForeach += " " + typeof v;
say("weak reads " + holder.w.name + " " + list[0].name + " " + box.w.name + " " + holder.rawget("w").name + " " + viaForeach);
local direct = obj.weakref();
say("local stays weak " + typeof direct + " " + direct.ref().name);
obj = null;
say("weak gone " + holder.w + " " + list[0] + " " + box.w + " " + direct.ref());

// bindenv holds its environment weakly.
local env = { tag = "bound" };
local bound = function() { return this == null ? "null" : this.tag; }.bindenv(env);
local before = bound();
env = null;
say("bindenv " + before + " then " + bound());

// Writing a slot that only a delegate has writes it in the delegate.
local proto = { count = 0 };
local child = {}.setdelegate(proto);
child.count = 5;
say("delegate write " + proto.count + " " + child.rawin("count"));
try { child.missing = 1; } catch (e) { say("missing slot: " + e); }

// The class's _newslot and _delslot serve `<-` and `delete` on its instances.
class Bag {
  log = null;
  constructor() { log = []; }
  function _newslot(k, v) { log.append("new " + k + "=" + v); }
  function _delslot(k) { log.append("del " + k); return k + "!"; }
}
local bag = Bag();
bag.extra <- 3;
say("instance slots " + (delete bag.extra) + " " + bag.log[0] + " " + bag.log[1]);
say("plain instance: " + err(function() { Box().z <- 1; }));

// A derived class's parent is its base class.
class Derived extends Box {}
say("class parent " + (Derived.parent == Box) + " " + Box.parent);

// An instance whose class has _get sends unknown names there before the built-in methods.
class Dyn {
  field = 1;
  function method() { return "m"; }
  function _get(k) { return "dyn:" + k; }
}
local d = Dyn();
say("_get " + d.field + " " + d.method() + " " + d.other + " " + d.getclass);

// A delegate cycle made with the delegate expression is refused.
local t1 = {}, t2 = {};
t2 = delegate t1 : t2;
say("delegate expression cycle: " + err(function() : (t1, t2) { local x = delegate t2 : t1; }));
say("setdelegate cycle: " + err(function() : (t1, t2) { t1.setdelegate(t2); }));

// Only tables, instances and arrays can be cloned.
foreach (v in [5, 1.5, "s", null, true, function() {}, Box]) say(err(function() : (v) { return clone v; }));
say("clones " + (clone [1, 2]).len() + " " + (clone { a = 1 }).a + " " + (clone box).w);

// Objects without _tostring print as their kind and address, in hexadecimal after a single "0x".
local shown = {}.tostring();
say("tostring form " + shown.slice(0, 11) + " " + (shown.find("0x0x") == null) + " " + shown.slice(-1));
