#include "graphics/blit/pixel/pixel_channel.h"

#include <gtest/gtest.h>

namespace g2d = VuskGameSDK4th::Base::Graphics::Graphics2D;
using g2d::PixelChannels;

namespace {

uint32_t Le(const uint8_t* p, int n) {
  uint32_t v = 0;
  for (int i = 0; i < n; ++i) v |= static_cast<uint32_t>(p[i]) << (8 * i);
  return v;
}

void PutLe(uint8_t* p, uint32_t v, int n) {
  for (int i = 0; i < n; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

struct CompareCase {
  const char* what;
  bool (*equals)(const void*, const void*);
  uint32_t d, s;
  bool equal;
};

template <int32_t D, int32_t S>
bool Eq(const void* d, const void* s) {
  const bool eq = g2d::PixelEquals<D, S>(d, s);
  EXPECT_NE(eq, (g2d::PixelDiffers<D, S>(d, s)));  // exact negation
  return eq;
}

TEST(PixelCompare, ComparesReadChannelsAndAlphaWhereAnySideHasIt) {
  using namespace g2d;
  const CompareCase cases[] = {
      {"R8G8B8 white vs R5G6B5 white", Eq<kFormatR8G8B8, kFormatR5G6B5>, 0xFFFFFF, 0xFFFF, false},
      {"R8G8B8 248/252/248 vs R5G6B5 white", Eq<kFormatR8G8B8, kFormatR5G6B5>, 0xF8FCF8, 0xFFFF, true},
      {"X1R5G5B5 blue field vs R8G8B8 blue 248", Eq<kFormatX1R5G5B5, kFormatR8G8B8>, 0x001F, 0x0000F8, true},
      {"A8R8G8B8 alpha 254 vs R8G8B8", Eq<kFormatA8R8G8B8, kFormatR8G8B8>, 0xFE123456, 0x123456, false},
      {"A8R8G8B8 alpha 255 vs R8G8B8", Eq<kFormatA8R8G8B8, kFormatR8G8B8>, 0xFF123456, 0x123456, true},
      {"X8R8G8B8 differing only in X", Eq<kFormatX8R8G8B8, kFormatX8R8G8B8>, 0x00123456, 0x80123456, true},
      {"A8R8G8B8 alpha 0x1F vs A4 nibble 1", Eq<kFormatA8R8G8B8, kFormatA4R4G4B4>, 0x1F000000, 0x1000, true},
      {"A8R8G8B8 alpha 0x10 vs A4 nibble 1", Eq<kFormatA8R8G8B8, kFormatA4R4G4B4>, 0x10000000, 0x1000, false},
      {"A8R8G8B8 alpha 0x11 vs A4 nibble 1", Eq<kFormatA8R8G8B8, kFormatA4R4G4B4>, 0x11000000, 0x1000, false},
      {"R8G8B8 vs A1R5G5B5 bit 15 clear", Eq<kFormatR8G8B8, kFormatA1R5G5B5>, 0xF8F8F8, 0x7FFF, false},
      {"R8G8B8 vs A1R5G5B5 bit 15 set", Eq<kFormatR8G8B8, kFormatA1R5G5B5>, 0xF8F8F8, 0xFFFF, true},
      {"A8R8G8B8 pairs need all four bytes", Eq<kFormatA8R8G8B8, kFormatA8R8G8B8>, 0x80123456, 0x81123456, false},
      {"R3G3B2 vs A8R3G3B2 low byte", Eq<kFormatR3G3B2, kFormatA8R3G3B2>, 0xAB, 0xFFAB, true},
      {"X4R4G4B4 vs A4R4G4B4 alpha 15", Eq<kFormatX4R4G4B4, kFormatA4R4G4B4>, 0x0123, 0xF123, true},
      {"R5G6B5 vs X1R5G5B5 red", Eq<kFormatR5G6B5, kFormatX1R5G5B5>, 0xF800, 0x7C00, true},
      {"A1R5G5B5 opaque vs R3G3B2", Eq<kFormatA1R5G5B5, kFormatR3G3B2>, 0xF000, 0xE0, true},
      {"A1R5G5B5 transparent vs R3G3B2", Eq<kFormatA1R5G5B5, kFormatR3G3B2>, 0x7000, 0xE0, false},
      {"A4R4G4B4 alpha 15 vs X4R4G4B4", Eq<kFormatA4R4G4B4, kFormatX4R4G4B4>, 0xF123, 0x0123, true},
      {"A4R4G4B4 alpha 14 vs X4R4G4B4", Eq<kFormatA4R4G4B4, kFormatX4R4G4B4>, 0xE123, 0x0123, false},
      {"A8R3G3B2 alpha 255 vs R3G3B2", Eq<kFormatA8R3G3B2, kFormatR3G3B2>, 0xFFAB, 0xAB, true},
      {"A8R3G3B2 alpha 254 vs R3G3B2", Eq<kFormatA8R3G3B2, kFormatR3G3B2>, 0xFEAB, 0xAB, false},
  };
  for (const CompareCase& c : cases) {
    uint8_t d[4], s[4];
    PutLe(d, c.d, 4);
    PutLe(s, c.s, 4);
    EXPECT_EQ(c.equals(d, s), c.equal) << c.what;
  }
}

struct BlendCase {
  const char* what;
  uint32_t (*blend)(uint32_t, PixelChannels);
  uint32_t before;
  PixelChannels colour;
  uint32_t after;
};

template <int32_t D>
uint32_t Blend(uint32_t before, PixelChannels c) {
  constexpr int n = g2d::PixelLayout<D>::kBytes;
  uint8_t p[5] = {0, 0, 0, 0, 0xEE};
  PutLe(p, before, n);
  const g2d::PIXEL_COLOR pc = g2d::ToPixelColor(c);
  EXPECT_EQ(g2d::BlendColor<D>(p, &pc), static_cast<void*>(p));
  EXPECT_EQ(p[n], n == 4 ? 0xEE : 0);  // nothing past the pixel
  return Le(p, n);
}

// The over operator per destination, worked out by hand with the truncating products.
TEST(BlendColor, OverOperatorPerDestinationFormat) {
  using namespace g2d;
  const BlendCase cases[] = {
      {"R8G8B8 mix", Blend<kFormatR8G8B8>, 0x3264C8, {30, 20, 10, 128}, 0x273B68},
      {"R8G8B8 alpha 0 keeps", Blend<kFormatR8G8B8>, 0x3264C8, {30, 20, 10, 0}, 0x3264C8},
      {"A8R8G8B8 over", Blend<kFormatA8R8G8B8>, 0x80C86400, {0, 0, 255, 128}, 0xBF4120AA},
      {"A8R8G8B8 onto transparent writes whole", Blend<kFormatA8R8G8B8>, 0x00FFFFFF, {1, 2, 3, 1}, 0x01010203},
      {"X8R8G8B8 partial keeps X", Blend<kFormatX8R8G8B8>, 0x803264C8, {30, 20, 10, 128}, 0x80273B68},
      {"X8R8G8B8 opaque writes X = 0", Blend<kFormatX8R8G8B8>, 0x80FFFFFF, {1, 2, 3, 255}, 0x00010203},
      {"R5G6B5 red keeps top bit", Blend<kFormatR5G6B5>, 0xF800, {255, 0, 0, 128}, 0xF800},
      {"X1R5G5B5 partial clears bit 15", Blend<kFormatX1R5G5B5>, 0xFC00, {255, 0, 0, 128}, 0x7C00},
      {"A1R5G5B5 stays opaque", Blend<kFormatA1R5G5B5>, 0xFC00, {0, 0, 255, 128}, 0xBC10},
      {"A1R5G5B5 transparent takes colour", Blend<kFormatA1R5G5B5>, 0x7FFF, {0, 0, 0, 9}, 0x8000},
      {"A4R4G4B4 over", Blend<kFormatA4R4G4B4>, 0x8F00, {0, 0, 255, 128}, 0xC50A},
      {"A4R4G4B4 onto alpha 0 writes whole", Blend<kFormatA4R4G4B4>, 0x0FFF, {0x10, 0x20, 0x30, 5}, 0x0123},
      {"R3G3B2 mix", Blend<kFormatR3G3B2>, 0x00, {255, 255, 255, 128}, 0x92},
      {"A8R3G3B2 opaque writes whole", Blend<kFormatA8R3G3B2>, 0x1234, {255, 0, 0, 255}, 0xFFE0},
      {"A8R3G3B2 mix", Blend<kFormatA8R3G3B2>, 0xFFFF, {0, 0, 0, 128}, 0xFF6D},
      {"X4R4G4B4 opaque sets X nibble", Blend<kFormatX4R4G4B4>, 0x0FFF, {0, 0, 0, 255}, 0xF000},
      {"X4R4G4B4 partial keeps X nibble", Blend<kFormatX4R4G4B4>, 0x0000, {255, 255, 255, 128}, 0x0888},
  };
  for (const BlendCase& c : cases) EXPECT_EQ(c.blend(c.before, c.colour), c.after) << c.what;
}

TEST(BlendBySourceAlpha, BlendsByTheSourcesOwnAlpha) {
  using namespace g2d;
  uint8_t d[3] = {0x30, 0x20, 0x10};
  uint16_t s = 0x7FFF;  // bit 15 clear: transparent
  BlendBySourceAlpha<kFormatR8G8B8, kFormatA1R5G5B5>(d, &s);
  EXPECT_EQ(Le(d, 3), 0x102030u);
  s = 0xFFFF;
  BlendBySourceAlpha<kFormatR8G8B8, kFormatA1R5G5B5>(d, &s);
  EXPECT_EQ(Le(d, 3), 0xF8F8F8u);

  uint16_t d16 = 0x0000;
  const uint16_t red = 0x80E0;  // A8R3G3B2 red 224 at alpha 128
  BlendBySourceAlpha<kFormatR5G6B5, kFormatA8R3G3B2>(&d16, &red);
  EXPECT_EQ(d16, 0x7000);  // floor(128 * 224 / 255) = 112 -> field 14

  uint16_t d4 = 0xF000;  // opaque black A4R4G4B4
  const uint16_t white15 = 0xFFFF;
  BlendBySourceAlpha<kFormatA4R4G4B4, kFormatA4R4G4B4>(&d4, &white15);
  EXPECT_EQ(d4, 0xFFFF);
}

}  // namespace
