#pragma once
// Surfaces in test memory for the effect transfers' tests: pixels and an optional plane, rows padded with
// guard bytes, filled with a fixed noise so every byte that changes shows.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "graphics/blit/pixel/blit_info.h"
#include "graphics/blit/pixel/format_dispatch.h"
#include "graphics/blit/pixel/pixel_channel.h"

namespace effecttest {

namespace g2d = VuskGameSDK4th::Base::Graphics::Graphics2D;

inline constexpr int32_t kFormats[] = {g2d::kFormatR8G8B8,   g2d::kFormatA8R8G8B8, g2d::kFormatX8R8G8B8,
                                       g2d::kFormatR5G6B5,   g2d::kFormatX1R5G5B5, g2d::kFormatA1R5G5B5,
                                       g2d::kFormatA4R4G4B4, g2d::kFormatR3G3B2,   g2d::kFormatA8R3G3B2,
                                       g2d::kFormatX4R4G4B4};

inline constexpr int kGuard = 3;  // spare bytes after every pixel row and every plane row

struct Memory {
  int32_t format, w, h, bytes, pitch, planePitch;
  std::vector<uint8_t> pixels, plane;

  Memory(int32_t f, int32_t width, int32_t height, bool withPlane, uint32_t seed)
      : format(f), w(width), h(height), bytes(g2d::BlitBytesPerPixel(f)), pitch(width * bytes + kGuard),
        planePitch(withPlane ? width + kGuard : 0) {
    pixels = Noise(static_cast<size_t>(pitch) * h, seed);
    if (withPlane) plane = Noise(static_cast<size_t>(planePitch) * h, seed ^ 0x5A5A5A5Au);
  }
  static std::vector<uint8_t> Noise(size_t n, uint32_t seed) {
    std::vector<uint8_t> v;
    v.reserve(n);
    for (size_t i = 0; i < n; ++i) {
      seed = seed * 1664525u + 1013904223u;
      v.push_back(static_cast<uint8_t>(seed >> 24));
    }
    return v;
  }
  uint8_t* At(int x, int y) { return pixels.data() + static_cast<size_t>(y) * pitch + static_cast<size_t>(x) * bytes; }
  uint8_t* PlaneAt(int x, int y) { return plane.data() + static_cast<size_t>(y) * planePitch + x; }
  uint32_t Pixel(int x, int y) {
    uint32_t v = 0;
    std::memcpy(&v, At(x, y), bytes);
    return v;
  }
  void SetPixel(int x, int y, uint32_t v) { std::memcpy(At(x, y), &v, bytes); }
  void Fill(uint8_t b) {
    std::fill(pixels.begin(), pixels.end(), b);
    std::fill(plane.begin(), plane.end(), b);
  }
};

// The description the surface entries would build for dst <- src.
inline g2d::BlitInfo Describe(Memory& dst, Memory& src, int32_t x, int32_t y, RECT srcRect, RECT clip,
                              int32_t alpha, int32_t progress) {
  g2d::BlitInfo i;
  i.dstBits = dst.pixels.data();
  i.srcBits = src.pixels.data();
  i.dstFormat = dst.format;
  i.srcFormat = src.format;
  i.dstAlphaBits = dst.plane.empty() ? nullptr : dst.plane.data();
  i.srcAlphaBits = src.plane.empty() ? nullptr : src.plane.data();
  i.dstWidth = dst.w;
  i.dstHeight = dst.h;
  i.srcWidth = src.w;
  i.srcHeight = src.h;
  i.dstPitch = dst.pitch;
  i.srcPitch = src.pitch;
  i.dstAlphaPitch = dst.planePitch;
  i.srcAlphaPitch = src.planePitch;
  i.x = x;
  i.y = y;
  i.srcRect = srcRect;
  i.clipRect = clip;
  i.alpha = alpha;
  i.param = progress;
  return i;
}

template <int32_t D, int32_t S>
struct ReadOp {
  static g2d::PixelChannels Run(const uint8_t* p) { return g2d::PixelLayout<S>::Read(p); }
};

// A pixel of any of the ten formats as the keyed blend compares it (A8R8G8B8 layout).
inline uint32_t KeyOf(int32_t format, const uint8_t* p) {
  const g2d::PixelChannels c = g2d::DispatchSourceFormat<g2d::kFormatA8R8G8B8, ReadOp>(format, g2d::PixelChannels{}, p);
  return static_cast<uint32_t>(c.a) << 24 | static_cast<uint32_t>(c.r) << 16 | static_cast<uint32_t>(c.g) << 8 | c.b;
}

}  // namespace effecttest
