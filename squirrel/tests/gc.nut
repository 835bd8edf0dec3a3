// Reference cycles: collectgarbage frees them, and a loop building many cycles stays bounded.
function say(s) { print(s + "\n"); }
collectgarbage();
local a = {}, b = {};
a.other <- b; b.other <- a;
a = null; b = null;
say("cycle freed " + (collectgarbage() >= 2));
local arr = [];
arr.append(arr);
arr = null;
say("self array freed " + (collectgarbage() >= 1));
class Node { next = null; }
local n1 = Node(), n2 = Node();
n1.next = n2; n2.next = n1;
n1 = null; n2 = null;
say("instance cycle freed " + (collectgarbage() >= 2));
for (local i = 0; i < 100000; i++) {
  local t = { index = i };
  t.self <- t;
}
say("loop done " + (collectgarbage() < 20000));
local kept = { v = 1 };
kept.self <- kept;
collectgarbage();
say("reachable cycle kept " + kept.self.v);
local target = { v = 5 };
local w = target.weakref();
say("weakref " + w.ref().v + " " + typeof w + " " + (5).weakref());
target = null;
say("weakref cleared " + (w.ref() == null));
local cyc = {};
cyc.me <- cyc;
local wc = cyc.weakref();
cyc = null;
collectgarbage();
say("weakref to collected cycle cleared " + (wc.ref() == null));
