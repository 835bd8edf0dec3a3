// sqrun [--plain] script.nut: compiles and runs one script file (--plain: without the compiler's fused and
// specialised instructions). `print` goes to standard output, compile and runtime error reports
// to standard error; the exit code is 1 for a compile or runtime error, 2 for a usage or file error.
#include <cstdarg>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "squirrel/sqstdaux.h"
#include "squirrel/squirrel.h"
#include "squirrel/vm.h"

namespace {

bool g_toStderr = false;

void PrintFunc(HSQUIRRELVM, const SQChar* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::vfprintf(g_toStderr ? stderr : stdout, fmt, ap);
  va_end(ap);
}

void CompileError(HSQUIRRELVM, const SQChar* desc, const SQChar* source, SQInteger line, SQInteger column) {
  std::fprintf(stderr, "%s:%d:%d: compile error: %s\n", source, static_cast<int>(line), static_cast<int>(column),
               desc);
}

SQInteger RuntimeError(HSQUIRRELVM v) {
  const SQChar* msg = "unknown";
  if (sq_gettop(v) >= 2 && sq_gettype(v, 2) != OT_STRING) {
    sq_tostring(v, 2);
    sq_getstring(v, -1, &msg);
  } else if (sq_gettop(v) >= 2) {
    sq_getstring(v, 2, &msg);
  }
  std::fprintf(stderr, "Runtime error: %s%s\n", msg, sqstd_errorplace(v).c_str());
  g_toStderr = true;
  sqstd_printcallstack(v);
  g_toStderr = false;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  bool plain = argc == 3 && std::string(argv[1]) == "--plain";
  if (argc != 2 && !plain) {
    std::fprintf(stderr, "usage: sqrun [--plain] script.nut\n");
    return 2;
  }
  const char* path = argv[argc - 1];
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "sqrun: cannot open %s\n", path);
    return 2;
  }
  std::string src((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  HSQUIRRELVM v = sq_open(1024);
  v->optimize = !plain;
  sq_setprintfunc(v, PrintFunc);
  sqstd_seterrorhandlers(v);
  sq_setcompilererrorhandler(v, CompileError);
  sq_newclosure(v, RuntimeError, 0);
  sq_seterrorhandler(v);
  int rc = 0;
  if (SQ_FAILED(sq_compilebuffer(v, src.data(), static_cast<SQInteger>(src.size()), path, SQTrue))) {
    rc = 1;
  } else {
    sq_pushroottable(v);
    if (SQ_FAILED(sq_call(v, 1, SQFalse, SQTrue))) rc = 1;
    // A script that suspends at top level is left suspended; there is no host loop here to wake it.
    if (sq_getvmstate(v) == SQ_VMSTATE_SUSPENDED) {
      std::fprintf(stderr, "sqrun: the script suspended the vm\n");
      rc = 1;
    }
  }
  std::fflush(stdout);
  sq_close(v);
  return rc;
}
