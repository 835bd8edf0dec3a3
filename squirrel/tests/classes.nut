// Classes: fields, constructor, methods, inheritance, static members, instanceof, metamethods.
function say(s) { print(s + "\n"); }
class Animal {
  name = null;
  legs = 4;
  static kingdom = "animalia";
  constructor(n) { name = n; }
  function describe() { return name + " has " + legs + " legs"; }
  function _tostring() { return "Animal(" + name + ")"; }
}
class Bird extends Animal {
  constructor(n) { name = n; legs = 2; }
  function describe() { return "bird " + name + ", " + legs + " legs"; }
  function fly() { return name + " flies"; }
}
local a = Animal("cat"), b = Bird("crow"), c = Animal("dog");
say(a.describe());
say(b.describe() + "; " + b.fly());
say("fields independent " + a.name + " " + c.name);
say("instanceof " + (b instanceof Animal) + " " + (a instanceof Bird) + " " + (b instanceof Bird));
say("static " + Animal.kingdom + " " + b.kingdom);
say("typeof " + typeof a + " " + typeof Animal);
say("getclass " + (a.getclass() == Animal) + " " + (b.getclass() == Bird));
say("tostring " + a.tostring() + " " + b);
class Counter {
  count = 0;
  function inc() { count++; return this; }
}
local k = Counter();
k.inc().inc().inc();
say("chained " + k.count + " fresh " + Counter().count);
class Later { }
Later.step <- 5;
say("added member " + Later().step);
try { Later.more <- 1; } catch (e) { say("after instances: " + e); }
try { b.kingdom = "x"; } catch (e) { say("static through instance: " + e); }
try { k.missing = 1; } catch (e) { say("missing field: " + e); }
say("in " + ("count" in k) + " " + ("inc" in k) + " " + ("zzz" in k));
local copy = clone k;
copy.count = 100;
say("clone " + k.count + " " + copy.count);
class Shape { function area() { return 0; } function name() { return "shape with area " + area(); } }
class Square extends Shape { side = 0; constructor(s) { side = s; } function area() { return side * side; } }
say(Square(3).name());
class Tagged </ version = 2 /> {
  </ label = "the value", editable = true />
  value = 1;
  function plain() { return 0; }
}
local attrs = Tagged.getattributes("value");
say("attributes " + Tagged.getattributes(null).version + " " + attrs.label + " " + attrs.editable + " "
    + (Tagged.getattributes("plain") == null));
class TaggedChild extends Tagged { }
say("inherited attributes " + TaggedChild.getattributes("value").label);
class Registry {
  static children = [];
  function _inherited(attributes) { Registry.children.append(this); }
}
class First extends Registry { }
class Second extends Registry { }
say("inherited hook " + Registry.children.len() + " " + (Registry.children[1] == Second));
