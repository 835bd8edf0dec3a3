// Feeds arbitrary bytes to the script compiler: it must report an error or produce a function, never crash,
// hang or leak.
#include <cstddef>
#include <cstdint>

#include "squirrel/squirrel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static HSQUIRRELVM v = sq_open(1024);
  if (SQ_SUCCEEDED(sq_compilebuffer(v, reinterpret_cast<const SQChar*>(data), static_cast<SQInteger>(size),
                                    "fuzz", SQFalse))) {
    sq_pop(v, 1);
  }
  return 0;
}
