#include "graphics/graphics3d/tile_grid.h"

#include <algorithm>
#include <numeric>

namespace VuskGameSDK4th::Base::Graphics::Graphics3D {
namespace {

constexpr int32_t kMinTileSide = 32;

int32_t PowerOfTwoAtLeast(int32_t n) {
  int32_t p = 1;
  while (p < n && p < (1 << 30)) p <<= 1;
  return p;
}

// A maximum is a limit on a texture's side, and every texture side is a power of two: a limit between two
// powers (a lowered profile, an odd driver) only admits the lower one.
int32_t PowerOfTwoAtMost(int32_t n) {
  int32_t p = 1;
  while (p <= n / 2) p <<= 1;
  return p;
}

}  // namespace

std::vector<int32_t> CutTextureSide(int32_t length, int32_t maxSide) {
  std::vector<int32_t> sides;
  if (length < 1 || maxSide < 1) return sides;
  maxSide = PowerOfTwoAtMost(maxSide);
  // The smallest tile cannot be larger than the device allows.
  const int32_t minSide = std::min(kMinTileSide, maxSide);
  int32_t p = PowerOfTwoAtLeast(length);
  if (p <= maxSide && (length < 128 || p - length < p / 16)) {
    sides.push_back(p);
    return sides;
  }
  p = std::max(std::min(p / 2, maxSide), minSide);
  // Wide enough that the look one tile ahead cannot overflow near the largest side.
  int64_t pos = 0;
  if (p < length) {
    // The halving has no lower bound: sides just under a power of two above the maximum go below 32. A
    // zero step could never finish, so the walk stops before one.
    do {
      sides.push_back(p);
      pos += p;
      if (pos + p > length) p /= 2;
    } while (p > 0 && pos + p < length);
  }
  sides.push_back(std::max(PowerOfTwoAtLeast(static_cast<int32_t>(length - pos)), minSide));
  return sides;
}

int32_t TileGrid::TextureWidth() const { return std::accumulate(columnWidths.begin(), columnWidths.end(), 0); }
int32_t TileGrid::TextureHeight() const { return std::accumulate(rowHeights.begin(), rowHeights.end(), 0); }

TileGrid BuildTileGrid(int32_t width, int32_t height, int32_t maxWidth, int32_t maxHeight, bool squareOnly) {
  TileGrid grid;
  if (width < 1 || height < 1) return grid;
  if (!squareOnly) {
    grid.columnWidths = CutTextureSide(width, maxWidth);
    grid.rowHeights = CutTextureSide(height, maxHeight);
    return grid;
  }
  if (maxWidth < 1 || maxHeight < 1) return grid;
  const int32_t p = std::min({PowerOfTwoAtLeast(std::max(width, height)), PowerOfTwoAtMost(maxWidth),
                              PowerOfTwoAtMost(maxHeight)});
  for (int32_t x = 0; x < width; x += p) grid.columnWidths.push_back(p);
  for (int32_t y = 0; y < height; y += p) grid.rowHeights.push_back(p);
  return grid;
}

}  // namespace VuskGameSDK4th::Base::Graphics::Graphics3D
