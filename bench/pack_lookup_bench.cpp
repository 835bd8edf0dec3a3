// Opens per second: a small entry of a 5000-entry directory pack, and a loose file in a folder of 2000
// files asked for in another letter case (so every open goes through the case-insensitive match).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "base/file/file.h"
#include "base/file/file_impl.h"
#include "tools/pack_writer.h"

namespace fs = std::filesystem;
using namespace VuskGameSDK4th::Base::File;

namespace {

struct Fixture {
  fs::path dir;
  Fixture() {
    dir = fs::temp_directory_path() / ("pack_lookup_bench_" + std::to_string(std::random_device()()));
    fs::create_directories(dir / "loose");
    std::vector<packwriter::PackInput> entries;
    for (int i = 0; i < 5000; ++i) {
      std::string name = "voice\\ch" + std::to_string(i / 100) + "\\v" + std::to_string(i) + ".ogg";
      entries.push_back({name, std::vector<uint8_t>(200, static_cast<uint8_t>(i))});
    }
    packwriter::WriteDirectoryPack(entries, (dir / "data.pak").string(), nullptr);
    for (int i = 0; i < 2000; ++i) std::ofstream(dir / "loose" / ("Se" + std::to_string(i) + ".ogg")) << "x";
    SetDataRoot(dir.string());
  }
  ~Fixture() { fs::remove_all(dir); }
};

Fixture& Get() {
  static Fixture fixture;
  return fixture;
}

void BM_OpenPackEntry(benchmark::State& state) {
  const std::string path = Get().dir.string() + "\\data\\VOICE\\ch49\\v4999.ogg";  // the last entry
  for (auto _ : state) {
    CFile file;
    if (file.Load(path.c_str()) != 1) state.SkipWithError("not found");
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_OpenLooseFileOtherCase(benchmark::State& state) {
  const std::string path = Get().dir.string() + "\\LOOSE\\se1999.OGG";
  for (auto _ : state) {
    CFile file;
    if (file.Load(path.c_str()) != 1) state.SkipWithError("not found");
  }
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_OpenPackEntry)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OpenLooseFileOtherCase)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
