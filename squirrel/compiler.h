// Single-pass compiler from script source to bytecode functions.
#ifndef SQUIRREL_COMPILER_H
#define SQUIRREL_COMPILER_H

#include <string>

#include "squirrel/lexer.h"
#include "squirrel/object.h"

namespace sq {

// Compiles a whole buffer into the prototype of its main function (no parameters besides `this`, variable
// arguments allowed). Returns false and fills `err` on the first error.
bool CompileBuffer(Heap* heap, const char* src, size_t len, const std::string& sourceName, Value& proto,
                   CompileError& err);

}  // namespace sq

#endif  // SQUIRREL_COMPILER_H
