// An error thrown inside a function run through call, acall or pcall and caught by the caller is not
// reported; the same error that nobody catches is (see the expected standard error).
function bad(what) { throw "oops " + what; }
try { bad.call(this, "call"); } catch (e) { print("caught " + e + "\n"); }
try { bad.acall([this, "acall"]); } catch (e) { print("caught " + e + "\n"); }
try { bad.pcall(this, "pcall"); } catch (e) { print("caught " + e + "\n"); }
function nested() { try { bad.call(this, "deeper"); } catch (e) { print("caught " + e + "\n"); } bad.call(this, "late"); }
try { nested(); } catch (e) { print("caught " + e + "\n"); }
[1, 2].sort(function(a, b) { return bad("uncaught"); });
