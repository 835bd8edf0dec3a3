// Single-pass compiler from script source to bytecode functions.
#ifndef SQUIRREL_COMPILER_H
#define SQUIRREL_COMPILER_H

#include <string>

#include "squirrel/lexer.h"
#include "squirrel/object.h"

namespace sq {

// Compiles a whole buffer into the prototype of its main function (no parameters besides `this`, variable
// arguments allowed). Returns false and fills `err` on the first error.
// With `debugInfo` the functions report line events to a debug hook (call and return events are reported
// either way); line numbers for error reports are always kept. Constants and enums are read from and declared
// into `constTable` (the VM's constant table); without one they stay private to this compilation.
// Without `optimize` the code is the plain translation of the source: no fused or specialised instruction,
// no rewrite of what was emitted, loops tested at their top (what the optimised code must behave like).
bool CompileBuffer(Heap* heap, const char* src, size_t len, const std::string& sourceName, Value& proto,
                   CompileError& err, bool debugInfo = false, Table* constTable = nullptr, bool optimize = true);

}  // namespace sq

#endif  // SQUIRREL_COMPILER_H
