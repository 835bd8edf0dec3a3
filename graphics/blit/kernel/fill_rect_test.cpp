#include "graphics/blit/kernel/fill_rect.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "graphics/blit/kernel/fill_color_rect.h"
#include "graphics/blit/kernel/testing/fill_test_memory.h"

namespace g2d = VuskGameSDK4th::Base::Graphics::Graphics2D;

namespace {

using filltest::kColour;
using filltest::kFormats;
using filltest::Memory;

TEST(FillRect, EveryDestinationWithAndWithoutPlaneClippedToTheSurface) {
  struct Row {
    int32_t format;
    uint32_t plain, withPlane;
  };
  const Row rows[] = {
      {g2d::kFormatR8G8B8, 0xC06040, 0xC06040},       {g2d::kFormatA8R8G8B8, 0x80C06040, 0xFFC06040},
      {g2d::kFormatX8R8G8B8, 0x00C06040, 0x00C06040}, {g2d::kFormatR5G6B5, 0xC308, 0xC308},
      {g2d::kFormatX1R5G5B5, 0x6188, 0x6188},         {g2d::kFormatA1R5G5B5, 0xE188, 0xE188},
      {g2d::kFormatA4R4G4B4, 0x8C64, 0xFC64},         {g2d::kFormatR3G3B2, 0xCD, 0xCD},
      {g2d::kFormatA8R3G3B2, 0x80CD, 0xFFCD},         {g2d::kFormatX4R4G4B4, 0xFC64, 0xFC64},
  };
  for (const Row& r : rows) {
    for (bool withPlane : {false, true}) {
      Memory m(r.format, 4, 3, withPlane);
      const Memory before = m;
      ASSERT_TRUE(g2d::FillRectDispatch(m.Info(&kColour, g2d::kFormatA8R8G8B8, {-1, -1, 2, 2})));
      for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 4; ++x) {
          const bool inside = x < 2 && y < 2;
          EXPECT_EQ(m.Pixel(x, y), inside ? (withPlane ? r.withPlane : r.plain) : before.Pixel(x, y))
              << r.format << " plane " << withPlane << " at " << x << "," << y;
          if (withPlane) {
            EXPECT_EQ(m.plane[static_cast<size_t>(y * 4 + x)], inside ? 0x80 : 0xEE);
          }
        }
      }
      // Row padding is never written.
      for (int y = 0; y < 3; ++y) EXPECT_EQ(m.pixels[static_cast<size_t>(y * m.pitch + 4 * m.bytes)], 0xEE);
    }
  }
}

TEST(FillRect, RectanglesAtAndBeyondTheEdges) {
  struct Row {
    RECT rect;
    int filled;  // pixels that change
  };
  const Row rows[] = {{{3, 2, 6, 5}, 1}, {{2, 1, 2, 3}, 0}, {{3, 1, 1, 2}, 0}, {{4, 0, 9, 3}, 0}, {{0, 0, 4, 3}, 12}};
  for (const Row& r : rows) {
    Memory m(g2d::kFormatA8R8G8B8, 4, 3, false);
    EXPECT_TRUE(g2d::FillRectDispatch(m.Info(&kColour, g2d::kFormatA8R8G8B8, r.rect)));
    int changed = 0;
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 4; ++x) changed += m.Pixel(x, y) == kColour;
    EXPECT_EQ(changed, r.filled) << r.rect.left << "," << r.rect.top;
  }
  Memory single(g2d::kFormatA8R8G8B8, 4, 3, false);
  EXPECT_TRUE(g2d::FillRectDispatch(single.Info(&kColour, g2d::kFormatA8R8G8B8, {3, 2, 6, 5})));
  EXPECT_EQ(single.Pixel(3, 2), kColour);

  // A description that gives the colour pixel's own size as the source size bounds the area by it.
  Memory m(g2d::kFormatA8R8G8B8, 4, 3, false);
  g2d::BlitInfo info = m.Info(&kColour, g2d::kFormatA8R8G8B8, {0, 0, 3, 2});
  info.srcWidth = info.srcHeight = 1;
  EXPECT_TRUE(g2d::FillRectDispatch(info));
  EXPECT_EQ(m.Pixel(0, 0), kColour);
  EXPECT_EQ(m.Pixel(1, 0), 0xEEEEEEEEu);
  info.srcRect = info.clipRect = {1, 0, 3, 2};
  info.x = 1;
  EXPECT_TRUE(g2d::FillRectDispatch(info));
  EXPECT_EQ(m.Pixel(1, 0), 0xEEEEEEEEu);
}

TEST(FillRect, ColourIsWidenedByItsOwnFormat) {
  struct Row {
    int32_t format;
    uint32_t colour;
    uint32_t argb;  // what an A8R8G8B8 destination without a plane receives
  };
  const Row rows[] = {
      {g2d::kFormatR8G8B8, 0x030201, 0xFF030201},    {g2d::kFormatX8R8G8B8, 0x12345678, 0xFF345678},
      {g2d::kFormatR5G6B5, 0xFFFF, 0xFFF8FCF8},      {g2d::kFormatX1R5G5B5, 0xFFFF, 0xFFF8F8F8},
      {g2d::kFormatA1R5G5B5, 0x7FFF, 0x00F8F8F8},    {g2d::kFormatA4R4G4B4, 0x1234, 0x1F203040},
      {g2d::kFormatR3G3B2, 0xFF, 0xFFE0E0C0},        {g2d::kFormatA8R3G3B2, 0x40FF, 0x40E0E0C0},
      {g2d::kFormatX4R4G4B4, 0x0123, 0xFF102030},
  };
  for (const Row& r : rows) {
    Memory m(g2d::kFormatA8R8G8B8, 2, 1, false);
    EXPECT_TRUE(g2d::FillRectDispatch(m.Info(&r.colour, r.format, {0, 0, 2, 1})));
    EXPECT_EQ(m.Pixel(1, 0), r.argb) << r.format;
  }
  // With a plane the colour's alpha lands in the plane: A4R4G4B4 nibble 1 reads 31.
  const uint32_t nibbles = 0x1234;
  Memory m(g2d::kFormatA8R8G8B8, 1, 1, true);
  EXPECT_TRUE(g2d::FillRectDispatch(m.Info(&nibbles, g2d::kFormatA4R4G4B4, {0, 0, 1, 1})));
  EXPECT_EQ(m.Pixel(0, 0), 0xFF203040u);
  EXPECT_EQ(m.plane[0], 31);
  // An X8R8G8B8 colour's byte 3 is never read: the plane of an R8G8B8 surface gets 255.
  const uint32_t x8 = 0x12345678;
  Memory r8(g2d::kFormatR8G8B8, 1, 1, true);
  EXPECT_TRUE(g2d::FillRectDispatch(r8.Info(&x8, g2d::kFormatX8R8G8B8, {0, 0, 1, 1})));
  EXPECT_EQ(r8.plane[0], 255);
  // A colour of alpha 0 onto a surface with a plane: plane 0, pixels opaque.
  const uint32_t clear = 0;
  Memory a8(g2d::kFormatA8R8G8B8, 1, 1, true);
  EXPECT_TRUE(g2d::FillRectDispatch(a8.Info(&clear, g2d::kFormatA8R8G8B8, {0, 0, 1, 1})));
  EXPECT_EQ(a8.Pixel(0, 0), 0xFF000000u);
  EXPECT_EQ(a8.plane[0], 0);
  // A1R5G5B5 without a plane: any non-zero alpha sets bit 15.
  for (uint32_t alpha : {0u, 1u}) {
    const uint32_t c = alpha << 24 | 0xC06040;
    Memory a1(g2d::kFormatA1R5G5B5, 1, 1, false);
    EXPECT_TRUE(g2d::FillRectDispatch(a1.Info(&c, g2d::kFormatA8R8G8B8, {0, 0, 1, 1})));
    EXPECT_EQ(a1.Pixel(0, 0), alpha ? 0xE188u : 0x6188u);
  }
}

// Long rows go through the wide stores, and rows without padding between them are written as one run:
// every pixel must still be what a one-pixel operation gives, and the pixels beside the rectangle and the
// row padding stay as they were.
TEST(FillRect, LongRowsGiveThePixelByPixelResult) {
  struct Row {
    int32_t pad;
    RECT rect;
  };
  const Row rows[] = {{2, {3, 0, 197, 3}}, {0, {0, 0, 200, 3}}, {0, {5, 1, 150, 3}}};
  std::mt19937 rng(11);
  for (auto dispatch : {g2d::FillRectDispatch, g2d::FillColorRectDispatch, g2d::FillAlphaRectDispatch}) {
    for (int32_t format : kFormats) {
      for (const Row& r : rows) {
        Memory m(format, 200, 3, false, r.pad);
        for (int y = 0; y < 3; ++y)
          for (int x = 0; x < 200; ++x) m.SetPixel(x, y, rng());
        const Memory before = m;
        g2d::BlitInfo info = m.Info(&kColour, g2d::kFormatA8R8G8B8, r.rect);
        info.alpha = 0x9C;
        const bool done = dispatch(info);
        for (int y = 0; y < 3; ++y) {
          for (int x = 0; x < 200; ++x) {
            Memory one(format, 1, 1, false);
            one.SetPixel(0, 0, before.Pixel(x, y));
            g2d::BlitInfo i = one.Info(&kColour, g2d::kFormatA8R8G8B8, {0, 0, 1, 1});
            i.alpha = 0x9C;
            ASSERT_EQ(dispatch(i), done);
            const bool inside = x >= r.rect.left && x < r.rect.right && y >= r.rect.top && y < r.rect.bottom;
            ASSERT_EQ(m.Pixel(x, y), inside ? one.Pixel(0, 0) : before.Pixel(x, y)) << format << " at " << x << "," << y;
          }
          for (int i = 200 * m.bytes; i < m.pitch; ++i) EXPECT_EQ(m.pixels[static_cast<size_t>(y * m.pitch + i)], 0xEE);
        }
      }
    }
  }
}

TEST(FillRect, PatternRowsAtEveryPhaseAndLength) {
  const uint8_t pixel[4] = {0x11, 0x22, 0x33, 0x44};
  for (int size = 1; size <= 4; ++size) {
    const g2d::fill_detail::PixelPattern pattern(pixel, size);
    for (bool wide : {false, true}) {
      if (wide && !g2d::fill_detail::HasWidePatternRow()) continue;
      for (int offset = 0; offset < 32; ++offset) {
        for (int64_t n : {0, 1, 47, 95, 96, 97, 191, 192, 300, 1001}) {
          if (wide && n < 96) continue;
          const int64_t pixels = n / size * size;  // runs are whole pixels
          std::vector<uint8_t> buffer(static_cast<size_t>(pixels + 80), 0xEE);
          uint8_t* d = buffer.data() + offset;
          (wide ? g2d::fill_detail::PatternRowWide : g2d::fill_detail::PatternRowNarrow)(d, pixels, pattern);
          for (size_t i = 0; i < buffer.size(); ++i) {
            const int64_t at = static_cast<int64_t>(i) - offset;
            const uint8_t want = at >= 0 && at < pixels ? pixel[at % size] : 0xEE;
            ASSERT_EQ(buffer[i], want) << "size " << size << " offset " << offset << " n " << pixels << " wide " << wide;
          }
        }
      }
    }
  }
}

TEST(FillRect, RefusalsTouchNothing) {
  for (auto dispatch : {g2d::FillRectDispatch, g2d::FillColorRectDispatch, g2d::FillAlphaRectDispatch}) {
    Memory m(g2d::kFormatA8R8G8B8, 2, 2, true);
    const Memory before = m;
    g2d::BlitInfo info = m.Info(&kColour, g2d::kFormatA8R8G8B8, {0, 0, 2, 2});
    g2d::BlitInfo i = info;
    i.dstBits = nullptr;
    EXPECT_FALSE(dispatch(i));
    i = info;
    i.srcBits = nullptr;
    EXPECT_FALSE(dispatch(i));
    for (int32_t bad : {g2d::kFormatA8, 0, 50}) {
      i = info;
      i.dstFormat = bad;
      EXPECT_FALSE(dispatch(i));
      i = info;
      i.srcFormat = bad;
      EXPECT_FALSE(dispatch(i));
    }
    EXPECT_EQ(m.pixels, before.pixels);
    EXPECT_EQ(m.plane, before.plane);
  }
}

TEST(FillAlphaRect, SetsOnlyTheAlpha) {
  struct Row {
    int32_t format;
    uint32_t before;
    uint8_t alpha;
    uint32_t after;
  };
  const Row rows[] = {
      {g2d::kFormatA8R8G8B8, 0x12345678, 0x40, 0x40345678}, {g2d::kFormatA1R5G5B5, 0x7FFF, 1, 0xFFFF},
      {g2d::kFormatA1R5G5B5, 0xFFFF, 0, 0x7FFF},            {g2d::kFormatA4R4G4B4, 0x0123, 0xA0, 0xA123},
      {g2d::kFormatA8R3G3B2, 0x12CD, 0x99, 0x99CD},
  };
  const uint32_t black = 0;
  for (const Row& r : rows) {
    Memory m(r.format, 2, 1, false);
    m.SetPixel(0, 0, r.before);
    m.SetPixel(1, 0, r.before);
    g2d::BlitInfo info = m.Info(&black, g2d::kFormatA8R8G8B8, {1, 0, 2, 1});
    info.alpha = r.alpha;
    EXPECT_TRUE(g2d::FillAlphaRectDispatch(info));
    EXPECT_EQ(m.Pixel(0, 0), r.before);
    EXPECT_EQ(m.Pixel(1, 0), r.after) << r.format;
  }
  // With a plane only the plane changes, whatever the format.
  for (int32_t format : {g2d::kFormatA8R8G8B8, g2d::kFormatR5G6B5}) {
    Memory m(format, 2, 2, true);
    const Memory before = m;
    g2d::BlitInfo info = m.Info(&black, g2d::kFormatA8R8G8B8, {0, 0, 2, 1});
    info.alpha = 0x33;
    EXPECT_TRUE(g2d::FillAlphaRectDispatch(info));
    EXPECT_EQ(m.pixels, before.pixels);
    EXPECT_EQ(m.plane, (std::vector<uint8_t>{0x33, 0x33, 0xEE, 0xEE}));
  }
  // A surface that keeps no alpha anywhere cannot take one.
  Memory r5(g2d::kFormatR5G6B5, 2, 1, false);
  const Memory before = r5;
  EXPECT_FALSE(g2d::FillAlphaRectDispatch(r5.Info(&black, g2d::kFormatA8R8G8B8, {0, 0, 2, 1})));
  EXPECT_EQ(r5.pixels, before.pixels);
}

}  // namespace
