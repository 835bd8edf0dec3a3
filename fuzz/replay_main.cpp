// The entry point of a fuzz target built without libFuzzer (the normal build): runs the target once on each
// input it is given, the way libFuzzer runs a corpus, and nothing else. The test suite starts every target on
// its seed corpus, so each one keeps compiling and its seeds keep running in the build the tests use.
//
//   <target> FILE_OR_FOLDER...      a folder stands for each regular file in it, in name order
//
// Exit status 0 when every input ran, 1 when an input could not be read or nothing was given; a fault inside an
// input ends the process as it would end the fuzzer.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
// Optional in a target, as under libFuzzer.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) __attribute__((weak));

namespace {

namespace fs = std::filesystem;

bool ReadFile(const fs::path& path, std::vector<uint8_t>* bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

}  // namespace

int main(int argc, char** argv) {
  if (LLVMFuzzerInitialize) LLVMFuzzerInitialize(&argc, &argv);
  std::vector<fs::path> inputs;
  bool bad = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // libFuzzer's own options (those a target's initialiser adds among them) are no inputs here.
    if (arg.rfind("-", 0) == 0) continue;
    std::error_code error;
    if (fs::is_directory(arg, error)) {
      std::vector<fs::path> files;
      for (const auto& entry : fs::directory_iterator(arg, error))
        if (entry.is_regular_file()) files.push_back(entry.path());
      if (error) {
        std::fprintf(stderr, "cannot list %s: %s\n", arg.c_str(), error.message().c_str());
        bad = true;
      }
      std::sort(files.begin(), files.end());
      inputs.insert(inputs.end(), files.begin(), files.end());
    } else {
      inputs.push_back(arg);
    }
  }
  if (inputs.empty()) {
    std::fprintf(stderr, "usage: %s FILE_OR_FOLDER... (no inputs given)\n", argv[0]);
    return 1;
  }
  std::vector<uint8_t> bytes;
  size_t run = 0;
  for (const fs::path& input : inputs) {
    if (!ReadFile(input, &bytes)) {
      std::fprintf(stderr, "cannot read %s\n", input.c_str());
      bad = true;
      continue;
    }
    LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    ++run;
  }
  std::printf("%zu of %zu inputs run\n", run, inputs.size());
  return bad ? 1 : 0;
}
