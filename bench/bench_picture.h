// The small picture the frame benchmarks load as sprites: a 24-bit BMP with a gradient (32 x 32 unless asked,
// a width whose rows need no padding), and the engine's form of a host path to it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/auxiliary/little_endian.h"

namespace benchpicture {

inline void WriteGradientBmp(const std::filesystem::path& file, int w = 32, int h = 32) {
  using namespace VuskGameSDK4th::Base::Auxiliary;
  const int pitch = w * 3;
  std::vector<uint8_t> s(54, 0);
  WriteLE16(&s[0], 0x4D42);
  WriteLE32(&s[10], 54);
  WriteLE32(&s[14], 40);
  WriteLE32(&s[18], w);
  WriteLE32(&s[22], h);
  WriteLE16(&s[26], 1);
  WriteLE16(&s[28], 24);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < pitch; ++x) s.push_back(static_cast<uint8_t>((x * 5 + y * 7) & 255));
  WriteLE32(&s[2], static_cast<uint32_t>(s.size()));
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(s.data()),
                                              static_cast<std::streamsize>(s.size()));
}

// Engine paths use '\'; the file layer turns them back.
inline std::string EnginePath(const std::filesystem::path& p) {
  std::string engine = p.string();
  for (char& c : engine)
    if (c == '/') c = '\\';
  return engine;
}

}  // namespace benchpicture
