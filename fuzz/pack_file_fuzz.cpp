// A whole pack file read through the engine's file layer: the first byte picks a directory pack ("pk.pak",
// standing for the folder "pk") or a single-file pack (the one "sf\click.ogg" is looked up in), the rest is the
// pack. Every entry the seeds hold is asked for, in both separator forms, and read to its end.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "base/file/file.h"
#include "base/file/pack_format.h"
#include "fuzz/fuzz_game_folder.h"

using namespace VuskGameSDK4th::Base;

namespace {

void ReadWhole(const char* path) {
  File::CFile file;
  if (file.Load(path) != 1) return;
  std::vector<uint8_t> buffer(4096);
  while (file.Read(buffer.data(), 1, static_cast<uint32_t>(buffer.size())) == buffer.size()) {
  }
  file.Seek(0, 0);
  file.Read(buffer.data(), 1, 16);
  file.Close();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzzfile::KeepArtifactsInStartFolder(argc, argv);
  const fuzzfile::InGameFolder folder("pack_file_fuzz");
  mkdir("sf", 0700);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const fuzzfile::InGameFolder folder("pack_file_fuzz");
  static const std::string kSinglePack = "sf/click" + File::SingleFilePackSuffix("ogg") + ".pak";
  if ((data[0] & 1) == 0) {
    std::remove(kSinglePack.c_str());
    if (!fuzzfile::Write("pk.pak", data + 1, size - 1)) return 0;
    for (const char* path : {"pk\\se\\click.ogg", "pk/cfg/init.ini", "pk\\scr\\001.adv", "pk\\bgm\\01.ogg",
                             "pk\\missing.txt"})
      ReadWhole(path);
  } else {
    std::remove("pk.pak");
    if (!fuzzfile::Write(kSinglePack, data + 1, size - 1)) return 0;
    ReadWhole("sf\\click.ogg");
  }
  return 0;
}
