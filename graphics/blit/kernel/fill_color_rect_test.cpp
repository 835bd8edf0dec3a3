#include "graphics/blit/kernel/fill_color_rect.h"

#include <gtest/gtest.h>

#include <random>

#include "graphics/blit/kernel/fill_rect.h"
#include "graphics/blit/kernel/testing/fill_test_memory.h"

namespace g2d = VuskGameSDK4th::Base::Graphics::Graphics2D;

namespace {

using filltest::kColour;
using filltest::kFormats;
using filltest::Memory;

// The coloured fill keeps these bits of every destination pixel.
uint32_t KeptBits(int32_t format) {
  switch (format) {
    case g2d::kFormatA8R8G8B8:
    case g2d::kFormatX8R8G8B8: return 0xFF000000;
    case g2d::kFormatA1R5G5B5: return 0x8000;
    case g2d::kFormatA4R4G4B4:
    case g2d::kFormatX4R4G4B4: return 0xF000;
    case g2d::kFormatA8R3G3B2: return 0xFF00;
    default: return 0;
  }
}

TEST(FillColorRect, KeepsAlphaAndUnusedBitsOfEveryDestination) {
  struct Row {
    int32_t format;
    uint32_t before, after;
  };
  const Row rows[] = {
      {g2d::kFormatA8R8G8B8, 0x7F000000, 0x7FC06040}, {g2d::kFormatX8R8G8B8, 0xAB000000, 0xABC06040},
      {g2d::kFormatR8G8B8, 0x000000, 0xC06040},       {g2d::kFormatR5G6B5, 0x1234, 0xC308},
      {g2d::kFormatX1R5G5B5, 0x8000, 0x6188},         {g2d::kFormatA1R5G5B5, 0x8000, 0xE188},
      {g2d::kFormatA1R5G5B5, 0x0000, 0x6188},         {g2d::kFormatA4R4G4B4, 0x5000, 0x5C64},
      {g2d::kFormatX4R4G4B4, 0xA000, 0xAC64},         {g2d::kFormatR3G3B2, 0x00, 0xCD},
      {g2d::kFormatA8R3G3B2, 0x3300, 0x33CD},
  };
  for (const Row& r : rows) {
    for (uint32_t alpha : {0x00u, 0x80u, 0xFFu}) {  // the colour's alpha never matters
      const uint32_t colour = alpha << 24 | (kColour & 0xFFFFFF);
      Memory m(r.format, 3, 2, true);
      for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) m.SetPixel(x, y, r.before);
      const Memory before = m;
      ASSERT_TRUE(g2d::FillColorRectDispatch(m.Info(&colour, g2d::kFormatA8R8G8B8, {1, -1, 5, 1})));
      for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
          EXPECT_EQ(m.Pixel(x, y), x >= 1 && y == 0 ? r.after : r.before) << r.format << " at " << x << "," << y;
      EXPECT_EQ(m.plane, before.plane);
    }
  }
}

// Over all 100 pairs: the coloured fill writes exactly the colour fields that the fill writes for the same
// colour, and keeps the rest of the pixel.
TEST(FillColorRect, AgreesWithTheFillOnEveryPair) {
  std::mt19937 rng(7);
  for (int32_t dst : kFormats) {
    for (int32_t src : kFormats) {
      for (int n = 0; n < 20; ++n) {
        const uint32_t colour = rng(), before = rng();
        Memory filled(dst, 1, 1, false), coloured(dst, 1, 1, false);
        filled.SetPixel(0, 0, before);
        coloured.SetPixel(0, 0, before);
        ASSERT_TRUE(g2d::FillRectDispatch(filled.Info(&colour, src, {0, 0, 1, 1})));
        ASSERT_TRUE(g2d::FillColorRectDispatch(coloured.Info(&colour, src, {0, 0, 1, 1})));
        const uint32_t keep = KeptBits(dst);
        const uint32_t mask = filled.bytes == 4 ? 0xFFFFFFFFu : (1u << (8 * filled.bytes)) - 1;
        const uint32_t want = ((before & keep) | (filled.Pixel(0, 0) & ~keep)) & mask;
        ASSERT_EQ(coloured.Pixel(0, 0), want) << dst << " from " << src << " colour " << colour;
      }
    }
  }
}

}  // namespace
