#include "graphics/blit/kernel/convert_copy_flipped.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "graphics/blit/pixel/convert_copy.h"
#include "graphics/blit/pixel/format_dispatch.h"
#include "graphics/blit/pixel/pixel_format.h"

namespace g2d = VuskGameSDK4th::Base::Graphics::Graphics2D;

namespace {

// What the bitmap writer passes: the whole surface into a bottom-up R8G8B8 buffer of 4-byte-aligned rows.
g2d::BlitInfo SaveInfo(uint8_t* buffer, const uint8_t* bits, int32_t format, int32_t w, int32_t h, int32_t pitch) {
  g2d::BlitInfo info;
  info.dstBits = buffer;
  info.srcBits = bits;
  info.dstFormat = g2d::kFormatR8G8B8;
  info.srcFormat = format;
  info.dstWidth = info.srcWidth = w;
  info.dstHeight = info.srcHeight = h;
  info.dstPitch = (w * 3 + 3) & ~3;
  info.srcPitch = pitch;
  info.srcRect = info.clipRect = {0, 0, w, h};
  return info;
}

TEST(ConvertCopyFlipped, WritesRowsBottomUpAndNothingOutsideTheRectangle) {
  const std::vector<uint8_t> surface = {0x33, 0x22, 0x11, 0x00, 0x66, 0x55, 0x44, 0x00,
                                        0x99, 0x88, 0x77, 0x00, 0xCC, 0xBB, 0xAA, 0x00};
  std::vector<uint8_t> buffer(16, 0xEE);  // the row padding belongs to the caller
  ASSERT_TRUE(g2d::ConvertCopyFlippedDispatch(SaveInfo(buffer.data(), surface.data(), g2d::kFormatX8R8G8B8, 2, 2, 8)));
  const std::vector<uint8_t> want = {0x99, 0x88, 0x77, 0xCC, 0xBB, 0xAA, 0xEE, 0xEE,
                                     0x33, 0x22, 0x11, 0x66, 0x55, 0x44, 0xEE, 0xEE};
  EXPECT_EQ(buffer, want);

  // 5 x 2: stride 16, 15 pixel bytes and one padding byte a row.
  std::vector<uint8_t> wide(5 * 2 * 4, 0x7F), buf5(32, 0xEE);
  ASSERT_TRUE(g2d::ConvertCopyFlippedDispatch(SaveInfo(buf5.data(), wide.data(), g2d::kFormatA8R8G8B8, 5, 2, 20)));
  EXPECT_EQ(buf5[14], 0x7F);
  EXPECT_EQ(buf5[15], 0xEE);
  EXPECT_EQ(buf5[31], 0xEE);
}

TEST(ConvertCopyFlipped, EqualsTheUnflippedCopyOfMirroredRows) {
  // 3 x 3 R5G6B5 source, rectangle rows 0..1 of columns 1..2, put at (1, 0) of a 4 x 3 A8R8G8B8 destination.
  std::vector<uint16_t> src = {0x0001, 0x0002, 0x0003, 0x0004, 0x0005, 0x0006, 0x0007, 0x0008, 0x0009};
  std::vector<uint16_t> mirrored = {0x0004, 0x0005, 0x0006, 0x0001, 0x0002, 0x0003, 0x0007, 0x0008, 0x0009};
  auto run = [](bool flipped, const std::vector<uint16_t>& s) {
    std::vector<uint32_t> dst(12, 0xDEADBEEF);
    g2d::BlitInfo info;
    info.dstBits = reinterpret_cast<uint8_t*>(dst.data());
    info.srcBits = reinterpret_cast<const uint8_t*>(s.data());
    info.dstFormat = g2d::kFormatA8R8G8B8;
    info.srcFormat = g2d::kFormatR5G6B5;
    info.dstWidth = 4;
    info.dstHeight = 3;
    info.srcWidth = info.srcHeight = 3;
    info.dstPitch = 16;
    info.srcPitch = 6;
    info.x = 1;
    info.srcRect = {1, 0, 3, 2};
    info.clipRect = {0, 0, 4, 3};
    EXPECT_TRUE(flipped ? g2d::ConvertCopyFlippedDispatch(info) : g2d::ConvertCopyDispatch(info));
    return dst;
  };
  const std::vector<uint32_t> flipped = run(true, src);
  EXPECT_EQ(flipped, run(false, mirrored));
  EXPECT_EQ(flipped[1], 0xFF000028u);  // source (1, 1) = 0x0005: blue field 5 -> 40
  EXPECT_EQ(flipped[0], 0xDEADBEEFu);  // a part-width rectangle leaves the rest of the row alone
  EXPECT_EQ(flipped[8], 0xDEADBEEFu);
}

template <int32_t D, int32_t S>
struct FlippedVsMirrored {
  // Flipped copy of a 3-row rectangle against the plain copy of the same rows mirrored, planes on both sides.
  static bool Run(std::mt19937& rng) {
    constexpr int bd = g2d::PixelLayout<D>::kBytes, bs = g2d::PixelLayout<S>::kBytes;
    // Built by push_back: GCC 12 misreads a sized vector constructor here (-Warray-bounds).
    std::vector<uint8_t> src, splane;
    for (int i = 0; i < 3 * 2 * bs; ++i) src.push_back(static_cast<uint8_t>(rng()));
    for (int i = 0; i < 3 * 2; ++i) splane.push_back(static_cast<uint8_t>(rng()));
    std::vector<uint8_t> mirrored = src, mplane = splane;  // same sizes; every row is overwritten below
    for (int row = 0; row < 3; ++row) {
      std::copy_n(&src[static_cast<size_t>(row * 2 * bs)], 2 * bs, &mirrored[static_cast<size_t>((2 - row) * 2 * bs)]);
      std::copy_n(&splane[static_cast<size_t>(row * 2)], 2, &mplane[static_cast<size_t>((2 - row) * 2)]);
    }
    auto run = [&](bool flipped, const std::vector<uint8_t>& s, const std::vector<uint8_t>& sp) {
      std::vector<uint8_t> dst(3 * 2 * bd, 0x5A), dplane(6, 0x5A);
      g2d::BlitInfo info;
      info.dstBits = dst.data();
      info.srcBits = s.data();
      info.dstFormat = D;
      info.srcFormat = S;
      info.dstAlphaBits = dplane.data();
      info.srcAlphaBits = sp.data();
      info.dstWidth = info.srcWidth = 2;
      info.dstHeight = info.srcHeight = 3;
      info.dstPitch = 2 * bd;
      info.srcPitch = 2 * bs;
      info.dstAlphaPitch = info.srcAlphaPitch = 2;
      info.srcRect = info.clipRect = {0, 0, 2, 3};
      EXPECT_TRUE(flipped ? g2d::ConvertCopyFlippedDispatch(info) : g2d::ConvertCopyDispatch(info));
      dst.insert(dst.end(), dplane.begin(), dplane.end());
      return dst;
    };
    return run(true, src, splane) == run(false, mirrored, mplane);
  }
};

TEST(ConvertCopyFlipped, EveryPairEqualsTheCopyOfMirroredRows) {
  std::mt19937 rng(1);
  for (int32_t d : {20, 21, 22, 23, 24, 25, 26, 27, 29, 30}) {
    for (int32_t s : {20, 21, 22, 23, 24, 25, 26, 27, 29, 30}) {
      EXPECT_TRUE((g2d::DispatchFormatPair<FlippedVsMirrored>(d, s, false, rng))) << d << " <- " << s;
    }
  }
}

TEST(ConvertCopyFlipped, ModesAndRefusals) {
  // Mode 3 from A4R4G4B4: the plane takes 0, 31 and 255, the destination alpha is 255 every time.
  const uint16_t src[3] = {0x0123, 0x1123, 0xF123};
  uint32_t dst[3] = {};
  uint8_t plane[3] = {9, 9, 9};
  g2d::BlitInfo info;
  info.dstBits = reinterpret_cast<uint8_t*>(dst);
  info.srcBits = reinterpret_cast<const uint8_t*>(src);
  info.dstFormat = g2d::kFormatA8R8G8B8;
  info.srcFormat = g2d::kFormatA4R4G4B4;
  info.dstAlphaBits = plane;
  info.dstWidth = info.srcWidth = 3;
  info.dstHeight = info.srcHeight = 1;
  info.dstPitch = 12;
  info.srcPitch = 6;
  info.dstAlphaPitch = 3;
  info.srcRect = info.clipRect = {0, 0, 3, 1};
  ASSERT_TRUE(g2d::ConvertCopyFlippedDispatch(info));
  EXPECT_EQ(plane[0], 0);
  EXPECT_EQ(plane[1], 31);
  EXPECT_EQ(plane[2], 255);
  for (uint32_t p : dst) EXPECT_EQ(p, 0xFF102030u);

  g2d::BlitInfo a = info;
  a.clipRect = {0, 0, 0, 0};
  dst[0] = 0;
  EXPECT_TRUE(g2d::ConvertCopyFlippedDispatch(a));
  EXPECT_EQ(dst[0], 0u);
  a = info;
  a.srcBits = nullptr;
  EXPECT_FALSE(g2d::ConvertCopyFlippedDispatch(a));
  a = info;
  a.dstFormat = g2d::kFormatA8;
  EXPECT_FALSE(g2d::ConvertCopyFlippedDispatch(a));
}

}  // namespace
