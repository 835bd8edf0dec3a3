#pragma once
// A small surface in test memory for the fill kernels' tests.

#include <cstdint>
#include <vector>

#include "graphics/blit/pixel/blit_info.h"
#include "graphics/blit/pixel/format_dispatch.h"

namespace filltest {

namespace g2d = VuskGameSDK4th::Base::Graphics::Graphics2D;

inline constexpr int32_t kFormats[] = {g2d::kFormatR8G8B8,   g2d::kFormatA8R8G8B8, g2d::kFormatX8R8G8B8, g2d::kFormatR5G6B5,
                                g2d::kFormatX1R5G5B5, g2d::kFormatA1R5G5B5, g2d::kFormatA4R4G4B4, g2d::kFormatR3G3B2,
                                g2d::kFormatA8R3G3B2, g2d::kFormatX4R4G4B4};

// A small surface in memory, every byte 0xEE to begin with; the pitch leaves `pad` spare bytes per row.
struct Memory {
  int32_t format, w, h, bytes, pitch;
  std::vector<uint8_t> pixels, plane;

  Memory(int32_t f, int32_t width, int32_t height, bool withPlane, int32_t pad = 2)
      : format(f), w(width), h(height), bytes(g2d::BlitBytesPerPixel(f)), pitch(width * bytes + pad) {
    pixels.assign(static_cast<size_t>(pitch) * h, 0xEE);
    if (withPlane) plane.assign(static_cast<size_t>(w) * h, 0xEE);
  }
  uint32_t Pixel(int x, int y) const {
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) v |= static_cast<uint32_t>(pixels[static_cast<size_t>(y * pitch + x * bytes + i)]) << (8 * i);
    return v;
  }
  void SetPixel(int x, int y, uint32_t v) {
    for (int i = 0; i < bytes; ++i) pixels[static_cast<size_t>(y * pitch + x * bytes + i)] = static_cast<uint8_t>(v >> (8 * i));
  }
  // The description the surfaces' fill entries build: a one-pixel colour, the surface's size as both sizes.
  g2d::BlitInfo Info(const void* colour, int32_t colourFormat, RECT rect) {
    g2d::BlitInfo i;
    i.dstBits = pixels.data();
    i.srcBits = static_cast<const uint8_t*>(colour);
    i.dstFormat = format;
    i.srcFormat = colourFormat;
    i.dstAlphaBits = plane.empty() ? nullptr : plane.data();
    i.dstWidth = i.srcWidth = w;
    i.dstHeight = i.srcHeight = h;
    i.dstPitch = pitch;
    i.dstAlphaPitch = w;
    i.x = rect.left;
    i.y = rect.top;
    i.srcRect = i.clipRect = rect;
    i.alpha = 255;
    return i;
  }
};

inline const uint32_t kColour = 0x80C06040;  // alpha 128, red 192, green 96, blue 64

}  // namespace filltest
