#pragma once
// How a picture of any size is cut into power-of-two texture tiles: little memory wasted, no tile above the
// device's maximum side.

#include <cstdint>
#include <vector>

namespace VuskGameSDK4th::Base::Graphics::Graphics3D {

/// The tile sides along one picture side of `length` pixels with a device maximum of `maxSide`. A side below
/// 128, or one a single power of two covers with less than a sixteenth wasted, is one tile; otherwise the
/// largest powers of two that fit are taken (at least 32 to start with) and the rest gets one more tile.
std::vector<int32_t> CutTextureSide(int32_t length, int32_t maxSide);

struct TileGrid {
  std::vector<int32_t> columnWidths;
  std::vector<int32_t> rowHeights;
  int32_t TextureWidth() const;
  int32_t TextureHeight() const;
};

/// The grid for a picture. A device that only takes square textures gets p x p tiles, p being the power of
/// two over the larger side limited to both maxima, as many as cover the picture.
TileGrid BuildTileGrid(int32_t width, int32_t height, int32_t maxWidth, int32_t maxHeight, bool squareOnly);

}  // namespace VuskGameSDK4th::Base::Graphics::Graphics3D
