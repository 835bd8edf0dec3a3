// Lines per second through the debug output sink with the run log on. Every line is appended with its own
// open, write and close (nothing is lost if the game dies), so a failure that logs once a frame costs this
// much of the frame.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "base/auxiliary/debug_window.h"

namespace aux = VuskGameSDK4th::Base::Auxiliary;
namespace fs = std::filesystem;

namespace {

void BM_LoggedLine(benchmark::State& state) {
  fs::path dir = fs::temp_directory_path() / "debug_output_bench";
  fs::remove_all(dir);
  {
    aux::CDebugWindow sink(dir.string());
    sink.EnableLog();
    const std::string line = "CD3DDevice::BeginScene() BeginScene()に失敗[APIReturnValue:D3DERR_INVALIDCALL]";
    for (auto _ : state) sink.Output(line.c_str());
    state.SetItemsProcessed(state.iterations());
  }
  fs::remove_all(dir);
}
BENCHMARK(BM_LoggedLine);

}  // namespace

BENCHMARK_MAIN();
