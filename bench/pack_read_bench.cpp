// Reading 64 MiB: plain stdio reads of the loose file, the same file through CFile, zlib's own inflate of
// the same bytes, and the entry of a directory pack through CFile (read, unmask, inflate, copy out).
// The pack path is meant to stay within 1.5x of zlib's inflate alone.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "base/file/file.h"
#include "base/file/file_impl.h"
#include "base/file/zip.h"
#include "tools/pack_writer.h"

namespace fs = std::filesystem;
using namespace VuskGameSDK4th::Base::File;

namespace {

constexpr size_t kSize = 64u * 1024 * 1024;

struct Fixture {
  fs::path dir;
  std::vector<uint8_t> data;
  std::vector<uint8_t> stream;  // the plain zlib stream of the data, as the pack holds it
  std::string loose, packed;    // engine paths

  Fixture() {
    dir = fs::temp_directory_path() / ("pack_read_bench_" + std::to_string(std::random_device()()));
    fs::create_directories(dir / "loose");
    // Text-like content (words and numbers), which deflate shrinks about four times, as scripts and
    // uncompressed pictures do.
    static const char* words[] = {"the ", "frame ", "voice ", "bgm ", "select ", "message ", "0x1F ", "\r\n",
                                  "sprite ", "alpha ", "wait ", "fade "};
    std::mt19937 random(1);
    data.reserve(kSize);
    while (data.size() < kSize) {
      const char* w = words[random() % 12];
      data.insert(data.end(), w, w + std::char_traits<char>::length(w));
      if (random() % 4 == 0) {
        std::string n = std::to_string(random() % 100000) + " ";
        data.insert(data.end(), n.begin(), n.end());
      }
    }
    data.resize(kSize);
    std::ofstream((dir / "loose/data.bin"), std::ios::binary)
        .write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    std::string error;
    if (!packwriter::WriteDirectoryPack({{"data.bin", data}}, (dir / "packed.pak").string(), &error))
      std::fprintf(stderr, "pack: %s\n", error.c_str());
    CZip zip;
    zip.SetCompressSource(data.data(), static_cast<uint32_t>(data.size()));
    zip.Compress(9);
    stream.assign(zip.GetCompressedData(), zip.GetCompressedData() + zip.GetCompressedSize());
    CZip::ScrambleHead(stream.data(), stream.size());
    stream.resize(stream.size() - 4);
    loose = dir.string() + "/loose/data.bin";
    packed = dir.string() + "/packed/data.bin";
    SetDataRoot(dir.string());
  }
  ~Fixture() { fs::remove_all(dir); }
};

Fixture& Get() {
  static Fixture fixture;
  return fixture;
}

void BM_PlainRead(benchmark::State& state) {
  Fixture& f = Get();
  std::vector<uint8_t> out(kSize);
  for (auto _ : state) {
    FILE* file = std::fopen(f.loose.c_str(), "rb");
    size_t n = std::fread(out.data(), 1, kSize, file);
    std::fclose(file);
    benchmark::DoNotOptimize(n);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kSize);
}

void BM_LooseFileThroughCFile(benchmark::State& state) {
  Fixture& f = Get();
  std::vector<uint8_t> out(kSize);
  for (auto _ : state) {
    CFile file;
    file.Load(f.loose.c_str());
    benchmark::DoNotOptimize(file.Read(out.data(), 1, file.GetSize()));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kSize);
}

void BM_ZlibInflate(benchmark::State& state) {
  Fixture& f = Get();
  std::vector<uint8_t> out(kSize);
  for (auto _ : state) {
    uLongf n = kSize;
    benchmark::DoNotOptimize(uncompress(out.data(), &n, f.stream.data(), static_cast<uLong>(f.stream.size())));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kSize);
  state.counters["packed_MiB"] = static_cast<double>(f.stream.size()) / (1024.0 * 1024.0);
}

void BM_PackEntryThroughCFile(benchmark::State& state) {
  Fixture& f = Get();
  std::vector<uint8_t> out(kSize);
  for (auto _ : state) {
    CFile file;
    if (file.Load(f.packed.c_str()) != 1) state.SkipWithError("pack entry not found");
    benchmark::DoNotOptimize(file.Read(out.data(), 1, file.GetSize()));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kSize);
}

BENCHMARK(BM_PlainRead)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_LooseFileThroughCFile)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_ZlibInflate)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_PackEntryThroughCFile)->Unit(benchmark::kMillisecond)->MinTime(2);

}  // namespace

BENCHMARK_MAIN();
