// The scene-script preprocessor on forged files: a main script and two more it may include (one in a sub
// folder), each with comments, double-byte text and "#include" lines of any form, quoted or bracketed, relative,
// absolute or climbing out of the game folder, and including one another in circles. The input holds the three
// files separated by NUL bytes; what compiles runs under a step budget, so a script that loops ends.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "fuzz/fuzz_game_folder.h"
#include "gamebase/squirrel_wrapper.h"
#include "squirrel/vm.h"

using namespace VuskGameSDK4th;

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzzfile::KeepArtifactsInStartFolder(argc, argv);
  const fuzzfile::InGameFolder folder("script_include_fuzz");
  mkdir("inc", 0700);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fuzzfile::InGameFolder folder("script_include_fuzz");
  const std::vector<std::string> parts = fuzzfile::Split(data, size, 3);
  if (!fuzzfile::WriteText("main.nut", parts[0]) || !fuzzfile::WriteText("inc/a.nut", parts[1]) ||
      !fuzzfile::WriteText("b.nut", parts[2]))
    return 0;
  GameBase::CSquirrel squirrel;
  squirrel.Open(1024);
  squirrel.GetVM()->heap.stepBudget = 20000;
  // The data bound without the time it takes to reach the game's.
  squirrel.GetVM()->heap.memoryLimit = sq::ScriptBytes() + (int64_t{64} << 20);
  squirrel.RunScript("main.nut");
  squirrel.CallFunction("scene");
  squirrel.Close();
  return 0;
}
