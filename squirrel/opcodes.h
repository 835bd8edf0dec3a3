// Bytecode of the stack machine. Each function's frame holds `this`, the parameters and the locals in its
// first slots, with the evaluation stack right above them. Jump operands are relative to the next
// instruction, so a block of code can be moved (the `for` increment is compiled before the body and placed
// after it).
#ifndef SQUIRREL_OPCODES_H
#define SQUIRREL_OPCODES_H

#include <cstdint>

namespace sq {

enum Op : uint8_t {
  OP_LOADNULL,
  OP_LOADTRUE,
  OP_LOADFALSE,
  OP_LOADINT,     // a: value
  OP_LOADFLOAT,   // a: bits
  OP_LOADK,       // a: constant
  OP_LOADROOT,
  OP_LOADLOCAL,   // a: slot
  OP_STORELOCAL,  // a: slot; the value stays on the stack
  OP_MOVELOCAL,   // a: slot; the value is popped
  OP_LOADOUTER,   // a: outer
  OP_STOREOUTER,  // a: outer; the value stays
  OP_POP,
  OP_POPN,        // a: count
  OP_DUP,
  OP_DUP2,
  OP_GET,         // obj key -> val; b: 1 = look in the root table when `obj` lacks the key
  OP_GETK,        // obj -> val; a: constant key; b as OP_GET
  OP_SET,         // obj key val -> val; b as OP_GET, | 2 = discard the value
  OP_NEWSLOT,     // obj key val -> val
  OP_DELETE,      // obj key -> old value
  OP_PREPCALL,    // obj key -> func obj; b as OP_GET
  OP_PREPCALLK,   // obj -> func obj; a: constant key; b as OP_GET
  OP_CALL,        // func this args... -> result; a: argument count including `this`
  OP_RETURN,      // b: 1 = the value on top is returned
  OP_ADD, OP_SUB, OP_MUL, OP_DIV, OP_MOD,
  OP_BAND, OP_BOR, OP_BXOR, OP_SHL, OP_SHR, OP_USHR,
  OP_EQ, OP_NE, OP_LT, OP_LE, OP_GT, OP_GE, OP_CMP3,
  OP_NEG, OP_NOT, OP_BNOT,
  OP_IN,          // key obj -> bool
  OP_INSTANCEOF,  // obj class -> bool
  OP_TYPEOF,
  OP_CLONE,
  OP_JMP,         // a: offset
  OP_JZ,          // pops; jumps when false
  OP_AND,         // jumps keeping the value when false, else pops
  OP_OR,          // jumps keeping the value when true, else pops
  OP_NEWTABLE,
  OP_NEWARRAY,    // a: size hint
  OP_APPEND,      // arr val -> arr
  OP_TABLESET,    // tbl key val -> tbl
  OP_CLOSURE,     // a: nested function; pops the explicitly listed free variables
  OP_NEWCLASS,    // [base] -> class; b: 1 = a base class is on the stack
  OP_CLASSSLOT,   // cls key val -> cls; b: 1 = static
  OP_INCL,        // a: slot; b: flags (1 postfix, 2 decrement, 8 discard the result)
  OP_INCO,        // a: outer; b: flags
  OP_INCF,        // obj key -> result; b: flags (4 = root fallback)
  OP_FOREACH,     // c: first of the four hidden slots; a: offset taken when the iteration ends
  OP_TRY,         // a: offset of the handler
  OP_POPTRAP,     // a: count
  OP_THROW,
  OP_VARGC,
  OP_VARGV,       // index -> value
  OP_YIELD,       // b: 1 = value on top
  OP_RESUME,      // generator -> value
  OP_DELEGATE,    // parent table -> table
  OP_GETPARENT,   // table -> its delegate (the `parent` pseudo-slot)
  OP_GETBASE,     // -> base class of the class that owns the running method; a: constant "base" for the
                  // plain lookup used outside class methods
  // Fused forms the compiler makes of common sequences.
  OP_ARITHL,      // val -> [result]; a: local slot, b: arithmetic op, c: 1 = discard the result. local op= val
  OP_ARITHLL,     // a: local slot, b: arithmetic op, c: source local slot. local op= other local
  OP_ADDI,        // val -> val + a; b: 1 = written as `- (-a)` (an error names the subtraction)
  OP_GETLL,       // -> local c [local a]
  OP_JNZ,         // pops; jumps when true
  OP_JCMP,        // x y -> ; b: comparison op, | 0x80 = jump when true (else when false); a: offset
  OP_JCMPLK,      // as OP_JCMP comparing local c with the integer in the next instruction's a (skipped)
  OP_DATA,        // a: operand of the previous instruction; never executed
  OP_SETLL,       // val -> [val]; local c [local a] = val; b: 2 = discard the value
  OP_TAILCALL,    // as OP_CALL, in `return f(...)`: the callee may take over the caller's frame
  OP_FORLOOP,     // steps local c by one (down when b & 0x80), then jumps by a while it compares (b & 0x7F) true
                  // with the integer in the next instruction's a (skipped)
  OP_SWAP,        // x y -> y x
  OP_ARITHF,      // obj key val -> result; obj[key] op= val, read when the value is there; b: arithmetic op,
                  // | 0x80 = look in the root table when `obj` lacks the key
  OP_ARITHLK,     // a: local slot, b: arithmetic op, c: constant. local op= constant
  OP_COUNT
};

}  // namespace sq

#endif  // SQUIRREL_OPCODES_H
