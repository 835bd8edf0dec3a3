// Standard error reporting for an embedded VM: a runtime error handler that prints the error, the call stack
// and the locals of every frame, and a compile error handler that prints the source name, line and column,
// both through the VM's print function.
#ifndef SQUIRREL_SQSTDAUX_H
#define SQUIRREL_SQSTDAUX_H

#include "squirrel/squirrel.h"

#include <string>

void sqstd_seterrorhandlers(HSQUIRRELVM v);
// " (source line N)" of the innermost script frame below the running error handler, or "".
std::string sqstd_errorplace(HSQUIRRELVM v);
// A value as an error report shows it: a string quoted, a container or function by its kind, else its text.
std::string sqstd_describevalue(HSQUIRRELVM v, SQInteger idx);
// Prints the call stack (from the innermost script frame outwards) with each frame's locals.
void sqstd_printcallstack(HSQUIRRELVM v);

#endif  // SQUIRREL_SQSTDAUX_H
