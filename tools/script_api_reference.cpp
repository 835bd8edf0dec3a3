// Writes the reference of the scene-script functions (markdown) to the file named by its argument.
#include <cstdio>
#include <fstream>

#include "scriptframe/script_api_reference.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: script_api_reference output.md\n");
    return 2;
  }
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out << VuskGameSDK4th::GameFrameWithScript::WriteScriptApiReference();
  out.close();
  if (!out) {
    std::fprintf(stderr, "script_api_reference: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
