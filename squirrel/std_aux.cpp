// Error reports through the VM's print function: the runtime handler prints the error, then every frame of the
// call stack with its source line and its locals, so that a failure inside a woken script can be traced.
#include <string>

#include "squirrel/sqstdaux.h"

namespace {

void Print(HSQUIRRELVM v, const std::string& s) {
  if (SQPRINTFUNCTION pf = sq_getprintfunc(v)) pf(v, "%s", s.c_str());
}

SQInteger RuntimeErrorHandler(HSQUIRRELVM v) {
  std::string msg = "unknown";
  if (sq_gettop(v) >= 2) {
    if (sq_gettype(v, 2) == OT_STRING) {
      const SQChar* s = nullptr;
      sq_getstring(v, 2, &s);
      msg = s ? s : "";
    } else {
      msg = sqstd_describevalue(v, 2);
    }
  }
  Print(v, "Runtime error: " + msg + sqstd_errorplace(v) + "\n");
  sqstd_printcallstack(v);
  return 0;
}

void CompileErrorHandler(HSQUIRRELVM v, const SQChar* desc, const SQChar* source, SQInteger line,
                         SQInteger column) {
  Print(v, std::string(source ? source : "?") + ":" + std::to_string(line) + ":" + std::to_string(column) +
               ": compile error: " + (desc ? desc : "") + "\n");
}

}  // namespace

std::string sqstd_errorplace(HSQUIRRELVM v) {
  SQStackInfos si;
  for (SQInteger level = 1; SQ_SUCCEEDED(sq_stackinfos(v, level, &si)); ++level) {
    if (si.line >= 0) return std::string(" (") + si.source + " line " + std::to_string(si.line) + ")";
  }
  return std::string();
}

void sqstd_printcallstack(HSQUIRRELVM v) {
  SQStackInfos si;
  // Level 0 is the function printing (the error handler itself); the failing code starts at level 1.
  // A runaway recursion has thousands of frames; the innermost ones tell what went wrong.
  constexpr SQInteger kMaxLevels = 30;
  Print(v, "Call stack:\n");
  for (SQInteger level = 1; SQ_SUCCEEDED(sq_stackinfos(v, level, &si)); ++level) {
    if (level > kMaxLevels) {
      Print(v, "  ...\n");
      break;
    }
    Print(v, std::string("  ") + si.funcname + "() " + si.source +
                 (si.line >= 0 ? " line " + std::to_string(si.line) : std::string()) + "\n");
  }
  Print(v, "Locals:\n");
  for (SQInteger level = 1; level <= kMaxLevels && SQ_SUCCEEDED(sq_stackinfos(v, level, &si)); ++level) {
    for (SQUnsignedInteger n = 0;; ++n) {
      const SQChar* name = sq_getlocal(v, static_cast<SQUnsignedInteger>(level), n);
      if (!name) break;
      Print(v, std::string("  [") + si.funcname + "] " + name + " = " + sqstd_describevalue(v, -1) + "\n");
      sq_pop(v, 1);
    }
  }
}

void sqstd_seterrorhandlers(HSQUIRRELVM v) {
  sq_setcompilererrorhandler(v, CompileErrorHandler);
  sq_newclosure(v, RuntimeErrorHandler, 0);
  sq_setnativeclosurename(v, -1, "errorhandler");
  sq_seterrorhandler(v);
}

std::string sqstd_describevalue(HSQUIRRELVM v, SQInteger idx) {
  switch (sq_gettype(v, idx)) {
    case OT_STRING: {
      const SQChar* s = nullptr;
      sq_getstring(v, idx, &s);
      return std::string("\"") + (s ? s : "") + "\"";
    }
    case OT_TABLE: return "table";
    case OT_ARRAY: return "array";
    case OT_CLOSURE: return "function";
    case OT_NATIVECLOSURE: return "native function";
    case OT_INSTANCE: return "instance";
    case OT_CLASS: return "class";
    case OT_GENERATOR: return "generator";
    case OT_USERPOINTER: return "userpointer";
    default: {
      sq_tostring(v, idx);
      const SQChar* s = nullptr;
      sq_getstring(v, -1, &s);
      std::string r = s ? s : "";
      sq_pop(v, 1);
      return r;
    }
  }
}
