function say(s) { print(s + "\n"); }
say("before");
local x = 1;
function fails(n) {
  local inner = n * 2;
  return inner + undefined_name;
}
fails(21);
say("not reached");
