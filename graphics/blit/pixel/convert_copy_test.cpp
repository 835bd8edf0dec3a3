#include "graphics/blit/pixel/convert_copy.h"

#include <gtest/gtest.h>

#include <vector>

#include "graphics/blit/pixel/format_dispatch.h"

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

// One-pixel convert-copy with optional planes; returns the destination pixel.
struct OnePixel {
  int32_t dstFormat, srcFormat;
  uint32_t src;
  const uint8_t* srcPlane = nullptr;  // one byte
  uint8_t* dstPlane = nullptr;
  uint8_t keyFlag = 0;
  uint32_t dstBefore = 0;

  uint32_t Run() const {
    uint8_t d[4] = {}, s[4] = {};
    PutLe(d, dstBefore, 4);
    PutLe(s, src, 4);
    g2d::BlitInfo info;
    info.dstBits = d;
    info.srcBits = s;
    info.dstFormat = dstFormat;
    info.srcFormat = srcFormat;
    info.dstAlphaBits = dstPlane;
    info.srcAlphaBits = srcPlane;
    info.keyFlag = keyFlag;
    info.colorKey = src;  // the key is never consulted
    info.dstWidth = info.dstHeight = info.srcWidth = info.srcHeight = 1;
    info.dstPitch = info.srcPitch = 4;
    info.dstAlphaPitch = info.srcAlphaPitch = 1;
    info.srcRect = {0, 0, 1, 1};
    info.clipRect = {0, 0, 1, 1};
    EXPECT_TRUE(g2d::ConvertCopyDispatch(info));
    return Le(d, g2d::BlitBytesPerPixel(dstFormat));
  }
};

// Mode 0, hand values; every destination and every source format appears at least once.
TEST(ConvertCopy, ConvertsEveryFormatByTheChannelRules) {
  using namespace g2d;
  struct Case {
    const char* what;
    int32_t dst, src;
    uint32_t pixel, want;
  } cases[] = {
      {"A8 from X8 gets alpha 255", kFormatA8R8G8B8, kFormatX8R8G8B8, 0x00112233, 0xFF112233},
      {"X8 from A8 writes X 0", kFormatX8R8G8B8, kFormatA8R8G8B8, 0x80112233, 0x00112233},
      {"X8 onto X8 keeps X", kFormatX8R8G8B8, kFormatX8R8G8B8, 0x80112233, 0x80112233},
      {"R8G8B8 from R5G6B5 white", kFormatR8G8B8, kFormatR5G6B5, 0xFFFF, 0xF8FCF8},
      {"R5G6B5 from R8G8B8 white", kFormatR5G6B5, kFormatR8G8B8, 0xFFFFFF, 0xFFFF},
      {"R8G8B8 from R3G3B2 white", kFormatR8G8B8, kFormatR3G3B2, 0xFF, 0xE0E0C0},
      {"X4 from R8G8B8 18/52/86", kFormatX4R4G4B4, kFormatR8G8B8, 0x123456, 0xF135},
      {"X1 from R5G6B5 white", kFormatX1R5G5B5, kFormatR5G6B5, 0xFFFF, 0x7FFF},
      {"R8G8B8 from X1 bit 15 clear", kFormatR8G8B8, kFormatX1R5G5B5, 0x7FFF, 0xF8F8F8},
      {"R8G8B8 from A1 bit 15 clear", kFormatR8G8B8, kFormatA1R5G5B5, 0x7FFF, 0xF8F8F8},
      {"A1 from A4 nibble 8", kFormatA1R5G5B5, kFormatA4R4G4B4, 0x8F00, 0xF800},
      {"A8R3G3B2 from X4 ignores X", kFormatA8R3G3B2, kFormatX4R4G4B4, 0x0F00, 0xFFE0},
      {"R3G3B2 from A8R3G3B2 low byte", kFormatR3G3B2, kFormatA8R3G3B2, 0x12AB, 0xAB},
      {"A4 onto A4 copies", kFormatA4R4G4B4, kFormatA4R4G4B4, 0x1234, 0x1234},
      {"R5G6B5 from X4 white", kFormatR5G6B5, kFormatX4R4G4B4, 0xFFFF, 0xF79E},
      {"X1 onto X1 keeps bit 15", kFormatX1R5G5B5, kFormatX1R5G5B5, 0x8001, 0x8001},
  };
  for (const Case& c : cases) EXPECT_EQ((OnePixel{c.dst, c.src, c.pixel}.Run()), c.want) << c.what;
}

// A4R4G4B4 alpha 8, red 15 onto A8R8G8B8 under each mode, source plane 128 where there is one.
TEST(ConvertCopy, ModesCarryAlphaBetweenChannelsAndPlanes) {
  using namespace g2d;
  const uint8_t sp = 128;
  struct Case {
    bool srcPlane, dstPlane;
    uint8_t key;
    uint32_t want;
    int wantPlane;  // -1: no destination plane
  } cases[] = {
      {false, false, 0, 0x8FF00000, -1}, {false, false, 1, 0x8FF00000, -1}, {true, false, 0, 0x47F00000, -1},
      {false, true, 0, 0xFFF00000, 143}, {true, true, 0, 0xFFF00000, 71},
  };
  for (const Case& c : cases) {
    uint8_t dp = 0x55;
    OnePixel op{kFormatA8R8G8B8, kFormatA4R4G4B4, 0x8F00};
    op.srcPlane = c.srcPlane ? &sp : nullptr;
    op.dstPlane = c.dstPlane ? &dp : nullptr;
    op.keyFlag = c.key;
    EXPECT_EQ(op.Run(), c.want) << c.srcPlane << c.dstPlane;
    if (c.wantPlane >= 0) {
      EXPECT_EQ(dp, c.wantPlane);
    }
  }

  // Mode 2 onto A1R5G5B5 from a source without alpha: any non-zero plane byte sets the bit.
  for (auto [plane, want] : {std::pair<uint8_t, uint32_t>{1, 0xFC00}, {0, 0x7C00}}) {
    OnePixel op{kFormatA1R5G5B5, kFormatR8G8B8, 0xFF0000};
    op.srcPlane = &plane;
    EXPECT_EQ(op.Run(), want);
  }
  // Mode 2 onto A4R4G4B4: plane 0x0F gives nibble 0, 0x10 nibble 1.
  for (auto [plane, want] : {std::pair<uint8_t, uint32_t>{0x0F, 0x0000}, {0x10, 0x1000}}) {
    OnePixel op{kFormatA4R4G4B4, kFormatR8G8B8, 0x000000};
    op.srcPlane = &plane;
    EXPECT_EQ(op.Run(), want);
  }
  // Mode 3, A4 onto A4 with alpha nibble 0: destination opaque, plane 0.
  uint8_t dp = 0x55;
  OnePixel op{kFormatA4R4G4B4, kFormatA4R4G4B4, 0x0123};
  op.dstPlane = &dp;
  EXPECT_EQ(op.Run(), 0xF123u);
  EXPECT_EQ(dp, 0);
  // Mode 3 from a source without alpha: alpha 255 and plane 255.
  OnePixel op2{kFormatA8R8G8B8, kFormatR8G8B8, 0x102030};
  op2.dstPlane = &dp;
  EXPECT_EQ(op2.Run(), 0xFF102030u);
  EXPECT_EQ(dp, 255);
  // Mode 3 onto R8G8B8 from A8R3G3B2: the plane takes the source's high byte.
  OnePixel op3{kFormatR8G8B8, kFormatA8R3G3B2, 0x7700};
  op3.dstPlane = &dp;
  EXPECT_EQ(op3.Run(), 0u);
  EXPECT_EQ(dp, 0x77);
}

// A 6 x 5 A8R8G8B8 picture with a plane; each pixel's alpha and plane byte are distinct.
struct Picture {
  int32_t w, h, bpp;
  std::vector<uint8_t> pixels, plane;
  Picture(int32_t w_, int32_t h_, int32_t bpp_, uint8_t fill) : w(w_), h(h_), bpp(bpp_) {
    pixels.assign(static_cast<size_t>(w * h * bpp), fill);
    plane.assign(static_cast<size_t>(w * h), fill);
  }
  uint8_t* At(int x, int y) { return &pixels[static_cast<size_t>((y * w + x) * bpp)]; }
};

TEST(ConvertCopy, SourcePlaneRowsFollowTheRectangle) {
  using namespace g2d;
  Picture src(6, 5, 4, 0), dst(6, 5, 4, 0xEE);
  for (int y = 0; y < 5; ++y) {
    for (int x = 0; x < 6; ++x) {
      PutLe(src.At(x, y), 0x00102030u | static_cast<uint32_t>(200 + x) << 24, 4);
      src.plane[static_cast<size_t>(y * 6 + x)] = static_cast<uint8_t>(10 * y + x);
    }
  }
  BlitInfo info;
  info.dstBits = dst.pixels.data();
  info.srcBits = src.pixels.data();
  info.dstFormat = info.srcFormat = kFormatA8R8G8B8;
  info.srcAlphaBits = src.plane.data();
  info.dstWidth = info.srcWidth = 6;
  info.dstHeight = info.srcHeight = 5;
  info.dstPitch = info.srcPitch = 24;
  info.srcAlphaPitch = 6;
  info.x = 0;
  info.y = 0;
  info.srcRect = {3, 2, 6, 5};
  info.clipRect = {0, 0, 6, 5};
  ASSERT_TRUE(ConvertCopyDispatch(info));
  for (int y = 0; y < 5; ++y) {
    for (int x = 0; x < 6; ++x) {
      const uint32_t got = Le(dst.At(x, y), 4);
      if (x < 3 && y < 3) {
        const int sx = x + 3, sy = y + 2;
        const uint32_t alpha = MulAlpha(static_cast<uint8_t>(10 * sy + sx), static_cast<uint8_t>(200 + sx));
        EXPECT_EQ(got, 0x00102030u | alpha << 24) << x << "," << y;
      } else {
        EXPECT_EQ(got, 0xEEEEEEEEu) << "written outside at " << x << "," << y;
      }
    }
  }
}

// Clipping cases on a 4 x 3 R5G6B5 destination from a 3 x 2 R8G8B8 source whose rows are stored bottom-up
// (negative pitch), so source row 0 is the last row in memory.
TEST(ConvertCopy, ClipsAndHonoursSignedPitch) {
  using namespace g2d;
  std::vector<uint8_t> srcMem(2 * 12, 0);
  uint8_t* srcRow0 = &srcMem[12];  // row 1 lies 12 bytes below
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 3; ++x) PutLe(srcRow0 - y * 12 + x * 3, static_cast<uint32_t>((y * 3 + x + 1) * 8) << 16, 3);
  }
  struct Case {
    const char* what;
    int32_t x, y;
    RECT clip;
    std::vector<uint16_t> want;  // 4 x 3, red field only
  } cases[] = {
      {"inside", 1, 1, {0, 0, 4, 3}, {0, 0, 0, 0, 0, 1, 2, 3, 0, 4, 5, 6}},
      {"negative point", -1, -1, {0, 0, 4, 3}, {5, 6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"partly past right", 2, 0, {0, 0, 4, 3}, {0, 0, 1, 2, 0, 0, 4, 5, 0, 0, 0, 0}},
      {"clip cut", 0, 0, {1, 1, 4, 3}, {0, 0, 0, 0, 0, 5, 6, 0, 0, 0, 0, 0}},
      {"empty clip", 0, 0, {2, 2, 2, 3}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"far outside", 20, 20, {0, 0, 4, 3}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    std::vector<uint16_t> dst(12, 0);
    BlitInfo info;
    info.dstBits = reinterpret_cast<uint8_t*>(dst.data());
    info.srcBits = srcRow0;
    info.dstFormat = kFormatR5G6B5;
    info.srcFormat = kFormatR8G8B8;
    info.dstWidth = 4;
    info.dstHeight = 3;
    info.srcWidth = 3;
    info.srcHeight = 2;
    info.dstPitch = 8;
    info.srcPitch = -12;
    info.x = c.x;
    info.y = c.y;
    info.srcRect = {0, 0, 3, 2};
    info.clipRect = c.clip;
    EXPECT_TRUE(ConvertCopyDispatch(info)) << c.what;
    for (int i = 0; i < 12; ++i) EXPECT_EQ(dst[static_cast<size_t>(i)] >> 11, c.want[static_cast<size_t>(i)]) << c.what << " " << i;
  }
}

TEST(ConvertCopy, RefusesUnknownFormatsAndNullPixels) {
  using namespace g2d;
  uint8_t d[48] = {}, s[4] = {0xFF, 0xFF, 0xFF, 0xFF};
  BlitInfo info;
  info.dstBits = d;
  info.srcBits = s;
  info.dstFormat = kFormatA8R8G8B8;
  info.srcFormat = kFormatA8R8G8B8;
  info.dstWidth = 8;
  info.dstHeight = 6;
  info.srcWidth = info.srcHeight = 1;
  info.dstPitch = 8;
  info.srcPitch = 4;
  info.srcRect = {0, 0, 1, 1};
  info.clipRect = {20, 20, 30, 30};
  EXPECT_TRUE(ConvertCopyDispatch(info));  // nothing left: true, nothing written
  for (uint8_t b : d) EXPECT_EQ(b, 0);
  info.clipRect = {0, 0, 8, 6};
  for (int32_t bad : {kFormatA8, 0, 103}) {
    BlitInfo a = info;
    a.srcFormat = bad;
    EXPECT_FALSE(ConvertCopyDispatch(a));
    a = info;
    a.dstFormat = bad;
    EXPECT_FALSE(ConvertCopyDispatch(a));
  }
  BlitInfo a = info;
  a.dstBits = nullptr;
  EXPECT_FALSE(ConvertCopyDispatch(a));
  a = info;
  a.srcBits = nullptr;
  EXPECT_FALSE(ConvertCopyDispatch(a));
  for (uint8_t b : d) EXPECT_EQ(b, 0);
}

}  // namespace
