// The run log as the next start finds it: any bytes as "log.txt" (runs of stamps, stray lines, lone carriage
// returns, NUL bytes, Shift-JIS and broken UTF-8), read, cut to its last runs when it holds too many, then
// written on by a run of its own.
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/auxiliary/debug_window.h"
#include "fuzz/fuzz_game_folder.h"

using namespace VuskGameSDK4th::Base::Auxiliary;

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzzfile::KeepArtifactsInStartFolder(argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string folder = fuzzfile::MakeGameFolder("run_log_rotate_fuzz") + "/data";
  if (!fuzzfile::Write(folder + "/log.txt", data, size)) return 0;
  {
    CDebugWindow sink(folder);
    sink.EnableLog();
    sink.Output("\x83\x65\x83\x58\x83\x67 line");
  }
  return 0;
}
