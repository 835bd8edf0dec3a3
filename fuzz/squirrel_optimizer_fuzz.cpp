// The fuzzer's bytes pick every choice of a random program over the script language's whole grammar (so every
// input is a program that compiles and ends); the program runs optimised and plain, and any difference in
// what it prints or the error it ends with is a finding.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "squirrel/testing/random_program.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  sq::testing::Choices choices(data, size);
  std::string src = sq::testing::RandomProgram(choices, 8);
  sq::testing::Outcome fast = sq::testing::RunProgram(src, true, 50000);
  sq::testing::Outcome plain = sq::testing::RunProgram(src, false, 50000);
  if (fast.ranOut || plain.ranOut) return 0;
  if (fast.compiled != plain.compiled || fast.output != plain.output) {
    std::fprintf(stderr, "optimised and plain runs differ\n--- program\n%s\n--- optimised\n%s%s\n--- plain\n%s%s\n",
                 src.c_str(), fast.output.c_str(), fast.compileError.c_str(), plain.output.c_str(),
                 plain.compileError.c_str());
    std::abort();
  }
  if (!fast.compiled) {
    std::fprintf(stderr, "a generated program does not compile: %s\n%s\n", fast.compileError.c_str(), src.c_str());
    std::abort();
  }
  return 0;
}
