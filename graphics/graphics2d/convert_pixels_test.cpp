#include "graphics/graphics2d/convert_pixels.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/testing/temp_folder.h"
#include "graphics/graphics2d/dib.h"
#include "graphics/graphics2d/image_file.h"
#include "graphics/blit/pixel/pixel_format.h"
#include "graphics/graphics2d/testing/bmp_builder.h"

namespace g2d = VuskGameSDK4th::Base::Graphics::Graphics2D;

namespace {

// A 2 x 2 24-bit picture stored bottom-up: bottom row [A, B], top row [C, D] (bytes B, G, R, pitch 8).
constexpr uint32_t A = 0x102030, B = 0x405060, C = 0x00FF00, D = 0x00FF01;
std::vector<uint8_t> Picture() {
  std::vector<uint8_t> p(16, 0);
  auto put = [&](int at, uint32_t v) {
    p[at] = static_cast<uint8_t>(v);
    p[at + 1] = static_cast<uint8_t>(v >> 8);
    p[at + 2] = static_cast<uint8_t>(v >> 16);
  };
  put(0, A);
  put(3, B);
  put(8, C);
  put(11, D);
  return p;
}

g2d::BlitInfo Info(const std::vector<uint8_t>& src, std::vector<uint8_t>& dst, int32_t dstFormat, int32_t dstPitch) {
  g2d::BlitInfo info;
  info.dstBits = dst.data();
  info.srcBits = src.data();
  info.dstFormat = dstFormat;
  info.srcFormat = g2d::kFormatR8G8B8;
  info.srcWidth = info.dstWidth = 2;
  info.srcHeight = info.dstHeight = 2;
  info.dstPitch = dstPitch;
  info.srcPitch = 8;
  return info;
}

uint32_t Px32(const std::vector<uint8_t>& d, int i) {
  uint32_t v;
  std::memcpy(&v, d.data() + 4 * i, 4);
  return v;
}

TEST(ConvertPixels, FlipsThePictureUpright) {
  const auto src = Picture();
  std::vector<uint8_t> dst(16, 0xEE);
  ASSERT_TRUE(g2d::ConvertPixels(Info(src, dst, g2d::kFormatA8R8G8B8, 8)));
  EXPECT_EQ(Px32(dst, 0), 0xFF000000u | C);
  EXPECT_EQ(Px32(dst, 1), 0xFF000000u | D);
  EXPECT_EQ(Px32(dst, 2), 0xFF000000u | A);
  EXPECT_EQ(Px32(dst, 3), 0xFF000000u | B);
}

TEST(ConvertPixels, AlphaFromThePlaneTopRowFirst) {
  const auto src = Picture();
  const uint8_t plane[4] = {0, 255, 128, 64};
  std::vector<uint8_t> dst(16, 0);
  auto info = Info(src, dst, g2d::kFormatA8R8G8B8, 8);
  info.srcAlphaBits = plane;
  info.srcAlphaPitch = 2;
  ASSERT_TRUE(g2d::ConvertPixelsAlphaBits(info));
  EXPECT_EQ(Px32(dst, 0) >> 24, 0u);
  EXPECT_EQ(Px32(dst, 1) >> 24, 255u);
  EXPECT_EQ(Px32(dst, 2) >> 24, 128u);
  EXPECT_EQ(Px32(dst, 3) >> 24, 64u);
  EXPECT_EQ(Px32(dst, 2) & 0xFFFFFFu, A);

  info.srcAlphaBits = nullptr;
  ASSERT_TRUE(g2d::ConvertPixelsAlphaBits(info));
  for (int i = 0; i < 4; ++i) EXPECT_EQ(Px32(dst, i) >> 24, 255u);
}

// A picture wide enough for the whole-row routines, rows padded to four bytes, its plane rows padded too:
// every pixel lands upright with its own plane byte, and the destination's padding is left alone.
TEST(ConvertPixels, AWidePictureWithItsPlaneLandsUprightPixelByPixel) {
  constexpr int32_t kW = 75, kH = 3, kPitch = (kW * 3 + 3) & ~3, kPlanePitch = kW + 5, kDstPitch = kW * 4 + 8;
  std::vector<uint8_t> src(static_cast<size_t>(kPitch) * kH), plane(static_cast<size_t>(kPlanePitch) * kH);
  for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint8_t>(i * 7 + 3);
  for (size_t i = 0; i < plane.size(); ++i) plane[i] = static_cast<uint8_t>(i * 13 + 1);
  for (const bool withPlane : {true, false}) {
    std::vector<uint8_t> dst(static_cast<size_t>(kDstPitch) * kH, 0xEE);
    g2d::BlitInfo info = Info(src, dst, g2d::kFormatA8R8G8B8, kDstPitch);
    info.srcWidth = info.dstWidth = kW;
    info.srcHeight = info.dstHeight = kH;
    info.srcPitch = kPitch;
    info.srcAlphaBits = withPlane ? plane.data() : nullptr;
    info.srcAlphaPitch = kPlanePitch;
    ASSERT_TRUE(g2d::ConvertPixelsAlphaBits(info));
    for (int32_t y = 0; y < kH; ++y) {
      const uint8_t* s = src.data() + static_cast<size_t>(kPitch) * (kH - 1 - y);
      const uint8_t* d = dst.data() + static_cast<size_t>(kDstPitch) * y;
      for (int32_t x = 0; x < kW; ++x) {
        const uint8_t a = withPlane ? plane[static_cast<size_t>(kPlanePitch) * y + x] : 255;
        const uint8_t want[4] = {s[x * 3], s[x * 3 + 1], s[x * 3 + 2], a};
        ASSERT_EQ(std::memcmp(d + x * 4, want, 4), 0) << withPlane << " " << x << "," << y;
      }
      for (int32_t i = kW * 4; i < kDstPitch; ++i) {
        ASSERT_EQ(d[i], 0xEE) << y;
      }
    }
  }
}

TEST(ConvertPixels, KeyCutsHolesOnlyOnExactColour) {
  const auto src = Picture();
  const uint8_t plane[4] = {200, 200, 200, 200};
  std::vector<uint8_t> dst(16, 0);
  auto info = Info(src, dst, g2d::kFormatA8R8G8B8, 8);
  info.srcAlphaBits = plane;
  info.srcAlphaPitch = 2;
  info.keyFlag = 1;
  info.colorKey = 0x00FF00;  // C is (0, 255, 0); D is (0, 255, 1)
  ASSERT_TRUE(g2d::ConvertPixelsKeyed(info));
  EXPECT_EQ(Px32(dst, 0) >> 24, 0u);
  EXPECT_EQ(Px32(dst, 1) >> 24, 200u);
  EXPECT_EQ(Px32(dst, 2) >> 24, 200u);
}

TEST(ConvertPixels, DestinationsWithoutAlphaIgnorePlaneAndKey) {
  const auto src = Picture();
  const uint8_t plane[4] = {0, 0, 0, 0};
  std::vector<uint8_t> plain(8), keyed(8);
  auto a = Info(src, plain, g2d::kFormatR5G6B5, 4);
  auto b = Info(src, keyed, g2d::kFormatR5G6B5, 4);
  b.srcAlphaBits = plane;
  b.srcAlphaPitch = 2;
  b.keyFlag = 1;
  b.colorKey = C;
  ASSERT_TRUE(g2d::ConvertPixels(a));
  ASSERT_TRUE(g2d::ConvertPixelsKeyed(b));
  EXPECT_EQ(plain, keyed);
}

TEST(ConvertPixels, AlphaFromBlueWritesOnlyTheAlphaField) {
  const auto src = Picture();
  std::vector<uint8_t> dst(8, 0x00);
  auto info = Info(src, dst, g2d::kFormatA1R5G5B5, 4);
  ASSERT_TRUE(g2d::ConvertAlphaFromBlue(info));
  // Blue bytes: C 0x00 -> bit 15 clear, D 0x01 -> set, A 0x30 -> set, B 0x60 -> set; colour bits stay 0.
  const uint16_t expected[4] = {0x0000, 0x8000, 0x8000, 0x8000};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(dst[2 * i] | dst[2 * i + 1] << 8, expected[i]) << i;

  std::vector<uint8_t> a4(8, 0);
  std::vector<uint8_t> blue(16, 0);
  blue[0] = 0x9F;  // bottom-left blue: lands in destination row 1
  auto info4 = Info(blue, a4, g2d::kFormatA4R4G4B4, 4);
  ASSERT_TRUE(g2d::ConvertAlphaFromBlue(info4));
  EXPECT_EQ(a4[5] >> 4, 9);

  std::vector<uint8_t> untouched(8, 0x5A);
  ASSERT_TRUE(g2d::ConvertAlphaFromBlue(Info(src, untouched, g2d::kFormatR5G6B5, 4)));
  EXPECT_EQ(untouched, std::vector<uint8_t>(8, 0x5A));
}

TEST(ConvertPixels, UnknownFormatsAndNullPixelsAreRefused) {
  const auto src = Picture();
  std::vector<uint8_t> dst(16, 0xEE);
  auto bad = Info(src, dst, g2d::kFormatA8, 8);
  EXPECT_FALSE(g2d::ConvertPixels(bad));
  bad = Info(src, dst, g2d::kFormatA8R8G8B8, 8);
  bad.srcFormat = 0;
  EXPECT_FALSE(g2d::ConvertPixelsAlphaBits(bad));
  bad = Info(src, dst, g2d::kFormatA8R8G8B8, 8);
  bad.dstBits = nullptr;
  EXPECT_FALSE(g2d::ConvertPixelsKeyed(bad));
  EXPECT_EQ(dst, std::vector<uint8_t>(16, 0xEE));
}

}  // namespace


namespace {

class LockRefusingDIB : public g2d::CDIB {
 public:
  bool Lock() override { return false; }
};

TEST(ConvertPictureToSurface, KeyPlaneAndLockFailure) {
  enginetest::TempFolder dir;
  enginetest::BmpPicture b;
  b.width = 2;
  b.height = 1;
  b.pixels = {0x00FF00, 0x123456};
  dir.Write("k.bmp", enginetest::BuildBmp(b));
  dir.Write("k.alp", std::string("\x80\x40", 2));
  g2d::CImageFile picture;
  ASSERT_TRUE(picture.Open(dir.Engine("k.bmp").c_str()));

  g2d::CDIB surface;
  ASSERT_TRUE(surface.Create(2, 1, false, 0, g2d::kFormatA8R8G8B8, false));
  surface.SetColorKey(0xFF00FF00);
  ASSERT_TRUE(g2d::ConvertPictureToSurface(&surface, picture, true));
  EXPECT_EQ(surface.GetPixel(0, 0), 0x0000FF00u);
  EXPECT_EQ(surface.GetPixel(1, 0), 0x40123456u);
  ASSERT_TRUE(g2d::ConvertPictureToSurface(&surface, picture, false));
  EXPECT_EQ(surface.GetPixel(0, 0), 0x8000FF00u);
  ASSERT_TRUE(g2d::ConvertPictureAlphaToSurface(&surface, picture));
  EXPECT_EQ(surface.GetPixel(1, 0), 0x56123456u);

  LockRefusingDIB refusing;
  ASSERT_TRUE(refusing.Create(2, 1, false, 0, g2d::kFormatA8R8G8B8, false));
  EXPECT_FALSE(g2d::ConvertPictureToSurface(&refusing, picture, false));
  g2d::CDIB wrongSize;
  ASSERT_TRUE(wrongSize.Create(1, 1, false, 0, g2d::kFormatA8R8G8B8, false));
  EXPECT_FALSE(g2d::ConvertPictureToSurface(&wrongSize, picture, false));
}

}  // namespace
