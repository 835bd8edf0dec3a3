#include "graphics/blit/pixel/blend_pixel.h"

#include <gtest/gtest.h>

namespace g2d = VuskGameSDK4th::Base::Graphics::Graphics2D;

namespace {

uint32_t Le(const uint8_t* p, int n) {
  uint32_t v = 0;
  for (int i = 0; i < n; ++i) v |= static_cast<uint32_t>(p[i]) << (8 * i);
  return v;
}

void PutLe(uint8_t* p, uint32_t v, int n) {
  for (int i = 0; i < n; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

struct Case {
  const char* what;
  uint32_t dst;
  uint32_t src;
  uint8_t alpha;
  uint32_t want;
};

template <int32_t D, int32_t S>
void RunPlain(const Case& c) {
  uint8_t d[4] = {}, s[4] = {};
  PutLe(d, c.dst, 4);
  PutLe(s, c.src, 4);
  g2d::BlendPixel<D, S>(d, s, c.alpha);
  EXPECT_EQ(Le(d, g2d::PixelLayout<D>::kBytes), c.want) << c.what;
}

TEST(BlendPixel, SkipsEqualPixelsAndBlendsTheRest) {
  using namespace g2d;
  RunPlain<kFormatX8R8G8B8, kFormatX8R8G8B8>({"X8 copy carries X", 0x00000000, 0x80112233, 255, 0x80112233});
  RunPlain<kFormatX8R8G8B8, kFormatX8R8G8B8>({"X8 equal colour kept", 0x55112233, 0x80112233, 255, 0x55112233});
  RunPlain<kFormatX8R8G8B8, kFormatR8G8B8>({"R8G8B8 onto X8 writes X 0", 0x55000000, 0x112233, 255, 0x00112233});
  RunPlain<kFormatR8G8B8, kFormatA8R8G8B8>({"source alpha 0 leaves", 0x102030, 0x00FFFFFF, 255, 0x102030});
  RunPlain<kFormatR8G8B8, kFormatA8R8G8B8>({"opaque equal skipped", 0x646464, 0xFF646464, 128, 0x646464});
  RunPlain<kFormatR8G8B8, kFormatA8R8G8B8>({"alpha 128 x 128", 0x646464, 0x80646464, 128, 0x636363});
  RunPlain<kFormatR8G8B8, kFormatR8G8B8>({"alpha 0 no-op", 0x000000, 0xFFFFFF, 0, 0x000000});
  RunPlain<kFormatR5G6B5, kFormatR8G8B8>({"opaque converts", 0x0000, 0x123456, 255, 0x11AA});
  RunPlain<kFormatA4R4G4B4, kFormatA1R5G5B5>({"A1 source by own alpha", 0x1234, 0x7FFF, 255, 0x1234});
  RunPlain<kFormatR3G3B2, kFormatA8R3G3B2>({"A8R3G3B2 source", 0x00, 0xFFFF, 255, 0xFF});
  RunPlain<kFormatA8R8G8B8, kFormatR5G6B5>({"R5G6B5 onto A8", 0x00000000, 0xF800, 255, 0xFFF80000});
  RunPlain<kFormatX1R5G5B5, kFormatR3G3B2>({"R3G3B2 onto X1 clears bit 15", 0x8000, 0xFF, 255, 0x7398});
  RunPlain<kFormatA1R5G5B5, kFormatX1R5G5B5>({"X1 onto A1 at 128", 0x8000, 0x7C00, 128, 0xBC00});
  RunPlain<kFormatA8R3G3B2, kFormatA4R4G4B4>({"A4 onto transparent", 0x0000, 0x8F00, 255, 0x8FE0});
  RunPlain<kFormatX4R4G4B4, kFormatX4R4G4B4>({"X4 copy carries X", 0x0000, 0x0123, 255, 0x0123});
}

// The colour key is read as a PIXEL_COLOR: blue, green, red, alpha in memory, i.e. an A8R8G8B8 value.
TEST(BlendPixelKeyed, KeyMatchesTheWidenedSourceColour) {
  using namespace g2d;
  struct KeyCase {
    const char* what;
    uint32_t key;
    uint32_t want;  // the R8G8B8 destination after putting R5G6B5 pure red onto black
  } cases[] = {
      {"key red 248, alpha FF skips", 0xFFF80000, 0x000000},
      {"key as a 16-bit surface reports it (alpha 0) skips", 0x00F80000, 0x000000},
      {"key red 255 does not match", 0xFFFF0000, 0xF80000},
      {"key green does not match", 0xFF00FC00, 0xF80000},
  };
  for (const KeyCase& c : cases) {
    uint8_t d[3] = {};
    const uint16_t red = 0xF800;
    PIXEL_COLOR key;
    std::memcpy(&key, &c.key, 4);
    BlendPixelKeyed<kFormatR8G8B8, kFormatR5G6B5>(d, &red, &key, 255);
    EXPECT_EQ(Le(d, 3), c.want) << c.what;
  }
  // Every source format against a key holding its widened colour (skipped) or a near miss (blended).
  struct SourceCase {
    const char* what;
    void* (*put)(void*, const void*, const PIXEL_COLOR*, uint8_t);
    uint32_t src, key, want;
  } sources[] = {
      {"R8G8B8", BlendPixelKeyed<kFormatR8G8B8, kFormatR8G8B8>, 0x123456, 0xFF123456, 0},
      {"A8R8G8B8", BlendPixelKeyed<kFormatR8G8B8, kFormatA8R8G8B8>, 0x80123456, 0x80123456, 0},
      {"X8R8G8B8 ignores X", BlendPixelKeyed<kFormatR8G8B8, kFormatX8R8G8B8>, 0x7F123456, 0x00123456, 0},
      {"X1R5G5B5 ignores X", BlendPixelKeyed<kFormatR8G8B8, kFormatX1R5G5B5>, 0x801F, 0x000000F8, 0},
      {"A1R5G5B5 opaque", BlendPixelKeyed<kFormatR8G8B8, kFormatA1R5G5B5>, 0x801F, 0xFF0000F8, 0},
      {"A4R4G4B4 alpha 143", BlendPixelKeyed<kFormatR8G8B8, kFormatA4R4G4B4>, 0x8F00, 0x8FF00000, 0},
      {"A4R4G4B4 other alpha", BlendPixelKeyed<kFormatR8G8B8, kFormatA4R4G4B4>, 0x8F00, 0x88F00000, 0x860000},
      {"R3G3B2", BlendPixelKeyed<kFormatR8G8B8, kFormatR3G3B2>, 0xE0, 0x00E00000, 0},
      {"A8R3G3B2", BlendPixelKeyed<kFormatR8G8B8, kFormatA8R3G3B2>, 0x40E0, 0x40E00000, 0},
      {"X4R4G4B4 ignores X", BlendPixelKeyed<kFormatR8G8B8, kFormatX4R4G4B4>, 0xF0F0, 0x0000F000, 0},
      {"X4R4G4B4 miss", BlendPixelKeyed<kFormatR8G8B8, kFormatX4R4G4B4>, 0xF0F0, 0x0000F100, 0x00F000},
  };
  for (const SourceCase& c : sources) {
    uint8_t d[3] = {}, s[4] = {};
    PutLe(s, c.src, 4);
    PIXEL_COLOR key;
    std::memcpy(&key, &c.key, 4);
    c.put(d, s, &key, 255);
    EXPECT_EQ(Le(d, 3), c.want) << c.what;
  }
  // A source with alpha matches only when the key's alpha byte equals its own.
  const uint32_t src = 0x80F80000;
  for (auto [keyValue, skipped] : {std::pair{0x80F80000u, true}, std::pair{0xFFF80000u, false}}) {
    uint8_t d[4] = {};
    PIXEL_COLOR key;
    std::memcpy(&key, &keyValue, 4);
    BlendPixelKeyed<kFormatA8R8G8B8, kFormatA8R8G8B8>(d, &src, &key, 255);
    EXPECT_EQ(Le(d, 4) == 0, skipped) << std::hex << keyValue;
  }
}

struct PlaneCase {
  const char* what;
  uint32_t dst;
  uint8_t plane;
  uint32_t src;
  uint8_t alpha;
  uint32_t wantDst;
  uint8_t wantPlane;
};

template <int32_t D, int32_t S>
void RunToPlane(const PlaneCase& c) {
  uint8_t d[4] = {}, s[4] = {};
  PutLe(d, c.dst, 4);
  PutLe(s, c.src, 4);
  uint8_t plane = c.plane;
  g2d::BlendPixelToPlane<D, S>(d, s, &plane, c.alpha);
  EXPECT_EQ(Le(d, g2d::PixelLayout<D>::kBytes), c.wantDst) << c.what;
  EXPECT_EQ(plane, c.wantPlane) << c.what;
}

TEST(BlendPixelToPlane, PlaneHoldsCoverageAndColourStaysUnpremultiplied) {
  using namespace g2d;
  RunToPlane<kFormatR8G8B8, kFormatR8G8B8>({"empty pixel takes source", 0x000000, 0, 0x123456, 200, 0x123456, 200});
  RunToPlane<kFormatR8G8B8, kFormatR8G8B8>({"covered pixel mixes", 0x000000, 255, 0xFFFFFF, 128, 0x808080, 255});
  RunToPlane<kFormatR8G8B8, kFormatR8G8B8>({"half covered", 0x0000C8, 128, 0xFF0000, 128, 0xAA0041, 191});
  RunToPlane<kFormatA8R8G8B8, kFormatR8G8B8>(
      {"own alpha folded then opaque", 0x800000C8, 255, 0xFF0000, 128, 0xFFAA0041, 191});
  RunToPlane<kFormatX8R8G8B8, kFormatR8G8B8>({"X byte written 0", 0x770000C8, 128, 0xFF0000, 128, 0x00AA0041, 191});
  RunToPlane<kFormatR8G8B8, kFormatA8R8G8B8>({"source alpha 0 leaves all", 0x010203, 77, 0x00FFFFFF, 255, 0x010203, 77});
  RunToPlane<kFormatR8G8B8, kFormatA8R8G8B8>({"empty takes source alpha", 0x010203, 0, 0x80FFFFFF, 255, 0xFFFFFF, 128});
  RunToPlane<kFormatR8G8B8, kFormatR8G8B8>({"alpha 0 no-op", 0x010203, 9, 0xFFFFFF, 0, 0x010203, 9});
  RunToPlane<kFormatA1R5G5B5, kFormatR5G6B5>({"transparent A1 is empty", 0x0000, 200, 0xF800, 255, 0xFC00, 255});
  RunToPlane<kFormatA4R4G4B4, kFormatX8R8G8B8>({"X8 source, A4 destination", 0x0000, 0, 0x77102030, 200, 0xF123, 200});
  RunToPlane<kFormatA8R3G3B2, kFormatA4R4G4B4>({"A8R3G3B2 of alpha 0 is empty", 0x0000, 255, 0xF0F0, 255, 0xFF1C, 255});
  RunToPlane<kFormatX4R4G4B4, kFormatA1R5G5B5>({"A1 source, X4 destination", 0x0000, 0, 0xFC00, 128, 0xFF00, 128});
  RunToPlane<kFormatR5G6B5, kFormatR3G3B2>({"opaque source replaces", 0x0000, 255, 0xE0, 255, 0xE000, 255});
  RunToPlane<kFormatX1R5G5B5, kFormatA8R3G3B2>({"X1 over, bit 15 cleared", 0x8000, 128, 0x80E0, 255, 0x4800, 191});
  RunToPlane<kFormatR3G3B2, kFormatX1R5G5B5>({"X1 source, R3G3B2 destination", 0x00, 0, 0x7FFF, 100, 0xFF, 100});
  RunToPlane<kFormatR8G8B8, kFormatX4R4G4B4>({"X4 source", 0x000000, 0, 0x0123, 255, 0x102030, 255});
}

TEST(BlendPixelPlaneToPlane, CombinesPlaneAndAlphaBySaturation) {
  using namespace g2d;
  struct {
    uint8_t p, alpha, wantPlane;
  } cases[] = {{100, 200, 45}, {50, 200, 0}, {255, 200, 200}, {128, 255, 128}, {128, 128, 1}};
  for (const auto& c : cases) {
    uint8_t d[3] = {}, plane = 0;
    const uint8_t s[3] = {0x10, 0x20, 0x30};
    BlendPixelPlaneToPlane<kFormatR8G8B8, kFormatR8G8B8>(d, s, &plane, c.p, c.alpha);
    EXPECT_EQ(plane, c.wantPlane) << int(c.p) << " " << int(c.alpha);
    EXPECT_EQ(Le(d, 3), c.wantPlane != 0 ? 0x302010u : 0u);
  }
}

}  // namespace
