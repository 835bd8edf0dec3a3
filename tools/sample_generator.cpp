// Writes the sample game's generated data into a folder: what the build makes instead of committing
// pictures. Usage: sample_generator <folder>
//   placeholder/picture.bmp  800 x 600, 24 bits: blocks of 100 x 100 pixels whose red grows to the right and
//                            green downwards (red 40 + 20 x column, green 60 + 20 x row, blue 160), so a
//                            screen grab can tell where every pixel of the picture landed
//   placeholder/line.txt     one line of Japanese text, Shift-JIS

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/auxiliary/little_endian.h"

namespace {

using VuskGameSDK4th::Base::Auxiliary::AppendLE16;
using VuskGameSDK4th::Base::Auxiliary::AppendLE32;

std::vector<uint8_t> Picture(int width, int height) {
  const uint32_t pitch = (static_cast<uint32_t>(width) * 3 + 3) & ~3u;
  std::vector<uint8_t> out;
  AppendLE16(out, 0x4D42);
  AppendLE32(out, 54 + pitch * height);
  AppendLE32(out, 0);
  AppendLE32(out, 54);
  AppendLE32(out, 40);
  AppendLE32(out, static_cast<uint32_t>(width));
  AppendLE32(out, static_cast<uint32_t>(height));
  AppendLE16(out, 1);
  AppendLE16(out, 24);
  for (int i = 0; i < 6; ++i) AppendLE32(out, 0);
  for (int y = height - 1; y >= 0; --y) {  // bottom row first
    for (int x = 0; x < width; ++x) {
      out.push_back(160);
      out.push_back(static_cast<uint8_t>(60 + 20 * (y / 100)));
      out.push_back(static_cast<uint8_t>(40 + 20 * (x / 100)));
    }
    out.resize(out.size() + (pitch - width * 3), 0);
  }
  return out;
}

bool Write(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out.flush());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: sample_generator <folder>\n");
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  const std::vector<uint8_t> picture = Picture(800, 600);
  // The literal is Shift-JIS: the build compiles text to code page 932.
  const std::string line = "サンプルゲームの画面です";
  if (!Write(folder / "placeholder" / "picture.bmp", std::string(picture.begin(), picture.end())) ||
      !Write(folder / "placeholder" / "line.txt", line)) {
    std::fprintf(stderr, "sample_generator: cannot write into %s\n", argv[1]);
    return 1;
  }
  return 0;
}
