// A function with default parameters cannot take a variable number of arguments as well.
function ok(a, ...) { return vargc; }
function f(a, b = 1, ...) { return a; }
print("compiled\n");
