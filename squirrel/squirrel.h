// The scripting VM's embedding interface. The engine and its tools talk to scripts only through these
// calls, a stack-based API: every call names stack slots by index, positive from the bottom of the current
// call's frame (1 is the first slot, `this` inside a native function) or negative from the top (-1 is the top).
//
// Widths are fixed on purpose: scripts were written for a VM with 32-bit integers and 32-bit floats, and
// their arithmetic (wrap-around, float rounding) must come out the same here.
#ifndef SQUIRREL_SQUIRREL_H
#define SQUIRREL_SQUIRREL_H

#include <cstdint>

typedef int32_t SQInteger;
typedef uint32_t SQUnsignedInteger;
typedef float SQFloat;
typedef char SQChar;
typedef void* SQUserPointer;
typedef SQUnsignedInteger SQBool;
typedef SQInteger SQRESULT;

namespace sq { class VM; }
typedef sq::VM* HSQUIRRELVM;

#define SQTrue 1
#define SQFalse 0

#define SQ_OK 0
#define SQ_ERROR (-1)
#define SQ_SUCCEEDED(res) ((res) >= 0)
#define SQ_FAILED(res) ((res) < 0)
// Returned by sq_suspendvm; a native function hands it back to the VM to suspend the whole VM.
#define SQ_SUSPEND_FLAG (-666)

#define SQ_VMSTATE_IDLE 0
#define SQ_VMSTATE_RUNNING 1
#define SQ_VMSTATE_SUSPENDED 2

// Type tags as the documented API reports them (bit masks, so that families can be tested with &).
#define SQOBJECT_REF_COUNTED 0x08000000
#define SQOBJECT_NUMERIC 0x04000000
#define SQOBJECT_DELEGABLE 0x02000000
#define SQOBJECT_CANBEFALSE 0x01000000

#define _RT_NULL 0x00000001
#define _RT_INTEGER 0x00000002
#define _RT_FLOAT 0x00000004
#define _RT_BOOL 0x00000008
#define _RT_STRING 0x00000010
#define _RT_TABLE 0x00000020
#define _RT_ARRAY 0x00000040
#define _RT_USERDATA 0x00000080
#define _RT_CLOSURE 0x00000100
#define _RT_NATIVECLOSURE 0x00000200
#define _RT_GENERATOR 0x00000400
#define _RT_USERPOINTER 0x00000800
#define _RT_THREAD 0x00001000
#define _RT_FUNCPROTO 0x00002000
#define _RT_CLASS 0x00004000
#define _RT_INSTANCE 0x00008000
#define _RT_WEAKREF 0x00010000

typedef enum tagSQObjectType {
  OT_NULL = (_RT_NULL | SQOBJECT_CANBEFALSE),
  OT_INTEGER = (_RT_INTEGER | SQOBJECT_NUMERIC | SQOBJECT_CANBEFALSE),
  OT_FLOAT = (_RT_FLOAT | SQOBJECT_NUMERIC | SQOBJECT_CANBEFALSE),
  OT_BOOL = (_RT_BOOL | SQOBJECT_CANBEFALSE),
  OT_STRING = (_RT_STRING | SQOBJECT_REF_COUNTED),
  OT_TABLE = (_RT_TABLE | SQOBJECT_REF_COUNTED | SQOBJECT_DELEGABLE),
  OT_ARRAY = (_RT_ARRAY | SQOBJECT_REF_COUNTED),
  OT_USERDATA = (_RT_USERDATA | SQOBJECT_REF_COUNTED | SQOBJECT_DELEGABLE),
  OT_CLOSURE = (_RT_CLOSURE | SQOBJECT_REF_COUNTED),
  OT_NATIVECLOSURE = (_RT_NATIVECLOSURE | SQOBJECT_REF_COUNTED),
  OT_GENERATOR = (_RT_GENERATOR | SQOBJECT_REF_COUNTED),
  OT_USERPOINTER = _RT_USERPOINTER,
  OT_THREAD = (_RT_THREAD | SQOBJECT_REF_COUNTED),
  OT_FUNCPROTO = (_RT_FUNCPROTO | SQOBJECT_REF_COUNTED),
  OT_CLASS = (_RT_CLASS | SQOBJECT_REF_COUNTED),
  OT_INSTANCE = (_RT_INSTANCE | SQOBJECT_REF_COUNTED | SQOBJECT_DELEGABLE),
  OT_WEAKREF = (_RT_WEAKREF | SQOBJECT_REF_COUNTED)
} SQObjectType;

// A native function: reads its arguments from the stack, returns 0 (no value: the script sees null), 1 (the
// value on top of the stack is the result), a negative value (an error, see sq_throwerror) or SQ_SUSPEND_FLAG.
typedef SQInteger (*SQFUNCTION)(HSQUIRRELVM);
// printf-style output of `print` and of the error handlers.
typedef void (*SQPRINTFUNCTION)(HSQUIRRELVM, const SQChar*, ...);
// Called once per compile error with the message, the source name, the line and the column (1-based).
typedef void (*SQCOMPILERERROR)(HSQUIRRELVM, const SQChar* desc, const SQChar* source, SQInteger line,
                                SQInteger column);

// Call-stack record for the error report of a running VM (level 0 is the innermost call).
typedef struct tagSQStackInfos {
  const SQChar* funcname;
  const SQChar* source;
  SQInteger line;
  // A column (1-based) of that line inside the running statement (where the token read when its code began
  // lies): it tells statements that share a line apart. 0 when not known (a native frame).
  SQInteger column;
} SQStackInfos;

// VM lifetime. The stack starts at `initialstacksize` slots and grows when needed.
HSQUIRRELVM sq_open(SQInteger initialstacksize);
// Frees every value the VM owns, cycles included, without running script code (also while suspended).
void sq_close(HSQUIRRELVM v);
void sq_setprintfunc(HSQUIRRELVM v, SQPRINTFUNCTION printfunc);
SQPRINTFUNCTION sq_getprintfunc(HSQUIRRELVM v);
SQInteger sq_getvmstate(HSQUIRRELVM v);
void sq_setforeignptr(HSQUIRRELVM v, SQUserPointer p);
SQUserPointer sq_getforeignptr(HSQUIRRELVM v);

// Compiling. On success the main function of the buffer is pushed as a closure. With raiseerror the compile
// error handler is called before SQ_ERROR is returned.
SQRESULT sq_compilebuffer(HSQUIRRELVM v, const SQChar* s, SQInteger size, const SQChar* sourcename,
                          SQBool raiseerror);
void sq_setcompilererrorhandler(HSQUIRRELVM v, SQCOMPILERERROR f);
// Whether scripts compiled from now on report line events to the debug hook.
void sq_enabledebuginfo(HSQUIRRELVM v, SQBool enable);
// Pops a closure (or null, which removes the hook) and makes it the debug hook. The hook is called as
// hook(event, source, line, funcname) with `this` the root table; event is the character 'c' (a script
// function is entered), 'r' (it returns) or 'l' (a new line of a function compiled with debug info starts).
void sq_setdebughook(HSQUIRRELVM v);
// Runaway guard (this interpreter's own extension): after `steps` backward jumps and calls (every
// instruction while a debug hook is set) the VM asks `hook`; SQTrue lets the run go on for as many again,
// SQFalse ends it with an error at that point and at every later jump or call, which no `try` can outlast,
// until the guard is set again. Level 0 of sq_stackinfos is where the run stands while the hook runs; the
// hook must not call into the VM otherwise. steps <= 0 or no hook switches the guard off. Shared by the VM's
// threads.
typedef SQBool (*SQRUNAWAYHOOK)(HSQUIRRELVM v, SQUserPointer context);
void sq_setrunawayguard(HSQUIRRELVM v, SQInteger steps, SQRUNAWAYHOOK hook, SQUserPointer context);

// Stack.
SQInteger sq_gettop(HSQUIRRELVM v);
void sq_settop(HSQUIRRELVM v, SQInteger newtop);
void sq_pop(HSQUIRRELVM v, SQInteger nelemstopop);
void sq_poptop(HSQUIRRELVM v);
void sq_remove(HSQUIRRELVM v, SQInteger idx);
void sq_push(HSQUIRRELVM v, SQInteger idx);
SQRESULT sq_reservestack(HSQUIRRELVM v, SQInteger nsize);
SQInteger sq_cmp(HSQUIRRELVM v);

// Pushes.
void sq_pushnull(HSQUIRRELVM v);
// len < 0: the text ends at its first zero byte. The bytes are kept as they are (no encoding).
void sq_pushstring(HSQUIRRELVM v, const SQChar* s, SQInteger len);
void sq_pushinteger(HSQUIRRELVM v, SQInteger n);
void sq_pushbool(HSQUIRRELVM v, SQBool b);
void sq_pushfloat(HSQUIRRELVM v, SQFloat f);
void sq_pushuserpointer(HSQUIRRELVM v, SQUserPointer p);
void sq_pushroottable(HSQUIRRELVM v);
void sq_pushregistrytable(HSQUIRRELVM v);
void sq_newtable(HSQUIRRELVM v);
void sq_newarray(HSQUIRRELVM v, SQInteger size);
// Pops `nfreevars` values and pushes a native closure that receives them above its arguments when called.
void sq_newclosure(HSQUIRRELVM v, SQFUNCTION func, SQUnsignedInteger nfreevars);
SQRESULT sq_setnativeclosurename(HSQUIRRELVM v, SQInteger idx, const SQChar* name);

// Typed reads. Each accepts only its own type (integer and float read each other, as documented; bool reads
// only bools) and returns SQ_ERROR otherwise, leaving the output untouched. A missing index also fails.
SQObjectType sq_gettype(HSQUIRRELVM v, SQInteger idx);
SQRESULT sq_getinteger(HSQUIRRELVM v, SQInteger idx, SQInteger* i);
SQRESULT sq_getfloat(HSQUIRRELVM v, SQInteger idx, SQFloat* f);
SQRESULT sq_getbool(HSQUIRRELVM v, SQInteger idx, SQBool* b);
SQRESULT sq_getstring(HSQUIRRELVM v, SQInteger idx, const SQChar** c);
SQRESULT sq_getuserpointer(HSQUIRRELVM v, SQInteger idx, SQUserPointer* p);
SQInteger sq_getsize(HSQUIRRELVM v, SQInteger idx);
void sq_tobool(HSQUIRRELVM v, SQInteger idx, SQBool* b);
// Pushes the value at idx converted to a string as `tostring` would.
void sq_tostring(HSQUIRRELVM v, SQInteger idx);

// Objects.
// Pops a key and a value and creates (or overwrites) that slot in the table at idx.
SQRESULT sq_newslot(HSQUIRRELVM v, SQInteger idx, SQBool bstatic);
// Pops a key and pushes the value of that slot of the object at idx; on failure pushes nothing.
SQRESULT sq_get(HSQUIRRELVM v, SQInteger idx);
SQRESULT sq_rawget(HSQUIRRELVM v, SQInteger idx);
// Pops a key and a value and sets an existing slot of the object at idx.
SQRESULT sq_set(HSQUIRRELVM v, SQInteger idx);
SQRESULT sq_rawset(HSQUIRRELVM v, SQInteger idx);
SQRESULT sq_deleteslot(HSQUIRRELVM v, SQInteger idx, SQBool pushval);
SQRESULT sq_arrayappend(HSQUIRRELVM v, SQInteger idx);
SQRESULT sq_setdelegate(HSQUIRRELVM v, SQInteger idx);
SQRESULT sq_getdelegate(HSQUIRRELVM v, SQInteger idx);

// Calls. The closure sits below `params` values (the first is `this`). The parameters are popped and the
// closure stays; with retval the result is pushed. When the called code suspends the VM, the call returns
// SQ_OK at once with the VM in SQ_VMSTATE_SUSPENDED (and pushes null when retval is set).
SQRESULT sq_call(HSQUIRRELVM v, SQInteger params, SQBool retval, SQBool raiseerror);
// Only valid as the return value of a native function called by a script.
SQRESULT sq_suspendvm(HSQUIRRELVM v);
// Resumes a suspended VM. With resumedret the value on top of the stack (if the host pushed one) is popped
// and becomes the result of the native call that suspended; with retval the value the outermost function
// returned is pushed when it has finished.
SQRESULT sq_wakeupvm(HSQUIRRELVM v, SQBool resumedret, SQBool retval, SQBool raiseerror);
// Sets the error a native function raises by returning the result of this call.
SQRESULT sq_throwerror(HSQUIRRELVM v, const SQChar* err);
void sq_reseterror(HSQUIRRELVM v);
// Pushes the last error value (null when there was none).
void sq_getlasterror(HSQUIRRELVM v);
// Why the last error came (this interpreter's own extension): SQTrue when it is the one the memory bound
// raised, the script's data about to pass the bound; SQFalse for any other, a value a script threw included,
// whatever it reads. A run that failed (sq_call or sq_wakeupvm returned SQ_ERROR) with it was stopped by the
// bound; one that caught it and failed later was not.
SQBool sq_islasterrormemorybound(HSQUIRRELVM v);
// Pops a closure or native closure and makes it the handler of uncaught runtime errors.
void sq_seterrorhandler(HSQUIRRELVM v);

// Debug information for error reports.
SQRESULT sq_stackinfos(HSQUIRRELVM v, SQInteger level, SQStackInfos* si);
// Pushes local number `nseq` of the function at `level` and returns its name; null past the last one.
const SQChar* sq_getlocal(HSQUIRRELVM v, SQUnsignedInteger level, SQUnsignedInteger nseq);

// Collects unreachable cycles now; returns the number of objects freed.
SQInteger sq_collectgarbage(HSQUIRRELVM v);

#endif  // SQUIRREL_SQUIRREL_H
