// A built-in method keeps working only on its own type, however it is reached: .call and .acall with another
// `this`, bindenv to a table, or a copy stored in a table slot are refused with an error.
class C { x = 1; }
::slotted <- { f = [].append };
::keep <- {};  // bindenv holds its environment weakly
local cases = [
  ["table rawdelete on an integer", function() { return {}.rawdelete.call(5, "x"); }],
  ["array append on a string", function() { return [].append.call("abc", 1); }],
  ["array len on a table", function() { return [].len.call({a = 1}); }],
  ["string slice on an array", function() { return "abc".slice.call([1, 2, 3], 1); }],
  ["array sort through acall", function() { return [].sort.acall([{}]); }],
  ["array append bound to a table", function() { return [].append.bindenv(keep)(1); }],
  ["array append in a table slot", function() { return ::slotted.f(1); }],
  ["bindenv on a table", function() { return (function() {}).bindenv.call({}, {}); }],
  ["getinfos on an array", function() { return print.getinfos.call([]); }],
  ["class instance on a table", function() { return C.instance.call({}); }],
  ["instance getclass on a class", function() { return C().getclass.call(C); }],
  ["weakref ref on a table", function() { return {}.weakref().ref.call({}); }],
  ["thread call on a table", function() { return newthread(print).call.call({}); }],
  ["generator getstatus on null", function() { return (function() { yield 1; })().getstatus.call(null); }],
];
foreach (c in cases) {
  try {
    c[1]();
    print(c[0] + ": no error\n");
  } catch (e) {
    print(c[0] + ": " + e + "\n");
  }
}
// The same methods on their own types, and tostring, which takes anything.
local a = [3, 1, 2];
[].append.call(a, 0);
a.sort();
print(a.len() + " " + a[0] + a[3] + " " + "abcd".slice.call("wxyz", 1, 3) + " " + [].tostring.call(5) + "\n");
print(C.instance.call(C).getclass() == C);
print("\n");
