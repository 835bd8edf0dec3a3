#pragma once
// Builds BMP files byte by byte for tests: the plain layout the engine's pictures use (14 + 40-byte
// headers, a full 256-entry palette for 8 bits, bottom-up rows), with every header field open to damage.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/auxiliary/little_endian.h"

namespace enginetest {

struct BmpPicture {
  int32_t width = 0;
  int32_t height = 0;
  uint16_t bitCount = 24;
  uint32_t compression = 0;
  uint32_t infoSize = 40;
  uint16_t type = 0x4D42;
  uint32_t colorsUsed = 0;
  // Top row first, one 0xRRGGBB (8 bits: the palette index) per pixel; the file stores them bottom-up.
  std::vector<uint32_t> pixels;
  // 8 bits: 0xRRGGBB per entry (missing entries are 0).
  std::vector<uint32_t> palette;
};

inline void PutLE(std::string& s, size_t at, uint32_t v, int bytes) {
  VuskGameSDK4th::Base::Auxiliary::WriteLEBytes(s.data() + at, v, static_cast<size_t>(bytes));
}

inline std::string BuildBmp(const BmpPicture& b) {
  const int bpp = b.bitCount / 8;
  const int pitch = b.bitCount == 32 ? b.width * 4 : (b.width * bpp + 3) & ~3;
  const int rows = b.height < 0 ? -b.height : b.height;
  const size_t paletteBytes = b.bitCount == 8 ? 1024 : 0;
  std::string s(14 + 40 + paletteBytes, '\0');
  PutLE(s, 0, b.type, 2);
  PutLE(s, 10, static_cast<uint32_t>(54 + paletteBytes), 4);
  PutLE(s, 14, b.infoSize, 4);
  PutLE(s, 18, static_cast<uint32_t>(b.width), 4);
  PutLE(s, 22, static_cast<uint32_t>(b.height), 4);
  PutLE(s, 26, 1, 2);
  PutLE(s, 28, b.bitCount, 2);
  PutLE(s, 30, b.compression, 4);
  PutLE(s, 46, b.colorsUsed, 4);
  for (size_t i = 0; i < b.palette.size() && i < 256; ++i) PutLE(s, 54 + 4 * i, b.palette[i], 3);
  for (int r = rows - 1; r >= 0; --r) {
    std::string row(static_cast<size_t>(pitch), '\0');
    for (int x = 0; x < b.width; ++x) {
      const size_t at = static_cast<size_t>(r) * b.width + x;
      const uint32_t v = at < b.pixels.size() ? b.pixels[at] : 0;
      if (bpp == 1) {
        row[x] = static_cast<char>(v);
      } else {
        PutLE(row, static_cast<size_t>(x) * bpp, v, 3);
      }
    }
    s += row;
  }
  PutLE(s, 2, static_cast<uint32_t>(s.size()), 4);
  return s;
}

/// Writes a 24-bit picture (top row first, 0xRRGGBB per pixel) as "<name>.bmp" in `folder`, made if missing: a
/// screenshot for people to look at, so a folder that cannot be made or written is no failure.
inline void WriteBmpFile(const std::filesystem::path& folder, const std::string& name, int width, int height,
                         const std::vector<uint32_t>& pixels) {
  std::error_code ignored;
  std::filesystem::create_directories(folder, ignored);
  BmpPicture picture;
  picture.width = width;
  picture.height = height;
  picture.pixels = pixels;
  std::ofstream(folder / (name + ".bmp"), std::ios::binary) << BuildBmp(picture);
}

}  // namespace enginetest
