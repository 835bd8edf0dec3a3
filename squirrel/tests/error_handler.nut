// The error handler sees only an error that nobody catches: one leaving a function run by a native (call,
// acall, a metamethod, a sort comparator) and caught by a try further out is not reported; pcall and pacall
// skip the handler but still raise.
function say(s) { print(s + "\n"); }
seterrorhandler(function(e) { print("  handler: " + e + "\n"); });

function thrower(msg) { throw msg; }
say("plain throw");
try { thrower("plain"); } catch (e) { say("  caught " + e); }
say("call");
try { thrower.call(this, "via call"); } catch (e) { say("  caught " + e); }
say("acall");
try { thrower.acall([this, "via acall"]); } catch (e) { say("  caught " + e); }
say("pcall");
try { thrower.pcall(this, "via pcall"); } catch (e) { say("  caught " + e); }
say("pacall");
try { thrower.pacall([this, "via pacall"]); } catch (e) { say("  caught " + e); }
say("metamethod");
local bad = {}.setdelegate({ _add = function(o) { throw "in _add"; } });
try { local x = bad + 1; } catch (e) { say("  caught " + e); }
say("comparator");
try { [2, 1].sort(function(a, b) { throw "in compare"; }); } catch (e) { say("  caught " + e); }
say("caught inside the called function");
(function() { try { thrower("inner"); } catch (e) { say("  caught " + e); } }).call(this);
say("the same error twice");
for (local i = 0; i < 2; i++) try { thrower.call(this, "again"); } catch (e) { say("  caught " + e); }
say("uncaught in a callback");
thrower.call(this, "nobody catches");
say("not reached");
