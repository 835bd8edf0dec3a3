#include "graphics/blit/pixel/blend_rect.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "graphics/blit/pixel/format_dispatch.h"
#include "platform/profile.h"

namespace g2d = VuskGameSDK4th::Base::Graphics::Graphics2D;

namespace {

constexpr uint32_t kNone = 0, kMmx = 1, kSse = 2, kBoth = 3;

// A 16 x 2 transfer of one format onto itself, destination and source filled with one byte each.
struct Blend {
  int32_t format;
  int bytes;
  uint8_t dstByte = 100, srcByte = 200;
  int alpha = 128;
  bool dstPlane = false, srcPlane = false;
  uint8_t planeByte = 128;
  uint8_t keyFlag = 0;
  std::vector<uint8_t> dst, src, dp, sp;

  Blend(int32_t f, int b) : format(f), bytes(b) {}

  g2d::BlitInfo Info() {
    dst.assign(static_cast<size_t>(16 * bytes * 2), dstByte);
    src.assign(static_cast<size_t>(16 * bytes * 2), srcByte);
    dp.assign(32, 0);
    sp.assign(32, planeByte);
    g2d::BlitInfo i;
    i.dstBits = dst.data();
    i.srcBits = src.data();
    i.dstFormat = i.srcFormat = format;
    i.dstAlphaBits = dstPlane ? dp.data() : nullptr;
    i.srcAlphaBits = srcPlane ? sp.data() : nullptr;
    i.keyFlag = keyFlag;
    i.dstWidth = i.srcWidth = 16;
    i.dstHeight = i.srcHeight = 2;
    i.dstPitch = i.srcPitch = 16 * bytes;
    i.dstAlphaPitch = i.srcAlphaPitch = 16;
    i.srcRect = i.clipRect = {0, 0, 16, 2};
    i.alpha = alpha;
    return i;
  }
  // The first destination byte after a blend with the given feature bits.
  uint8_t Run(uint32_t features) {
    const g2d::BlitInfo info = Info();
    const auto f = [features] { return features; };
    const g2d::BlitKernelArgs args = g2d::ToKernelArgs(info);
    if (format == g2d::kFormatR8G8B8) g2d::BlendRectWith<g2d::kFormatR8G8B8, g2d::kFormatR8G8B8>(args, f);
    if (format == g2d::kFormatX8R8G8B8) g2d::BlendRectWith<g2d::kFormatX8R8G8B8, g2d::kFormatX8R8G8B8>(args, f);
    if (format == g2d::kFormatA8R8G8B8) g2d::BlendRectWith<g2d::kFormatA8R8G8B8, g2d::kFormatA8R8G8B8>(args, f);
    return dst[0];
  }
};

TEST(BlendRect, PathFollowsPlanesKeyAndFeatureBits) {
  using R = g2d::BlendRowRoutine;
  struct Row {
    bool dstPlane, srcPlane;
    uint8_t key;
    uint32_t features;
    R want;
  };
  const Row rows[] = {
      {true, true, 0, kBoth, nullptr},
      {true, false, 0, kSse, nullptr},
      {false, true, 0, kMmx, g2d::BlendRectMmxPlane_X8R8G8B8},
      {false, true, 1, kSse, g2d::BlendRectSsePlane_X8R8G8B8},  // the key plays no part beside a plane
      {false, true, 0, kBoth, g2d::BlendRectSsePlane_X8R8G8B8},
      {false, true, 0, kNone, nullptr},
      {false, false, 0, kMmx, g2d::BlendRectMmx_X8R8G8B8},
      {false, false, 0, kSse, g2d::BlendRectSse_X8R8G8B8},  // SSE without MMX still takes the SSE form
      {false, false, 0, kBoth | 4, g2d::BlendRectSse_X8R8G8B8},
      {false, false, 0, kNone | 4, nullptr},
      {false, false, 1, kBoth, nullptr},
  };
  uint8_t pixel[4] = {}, plane[1] = {};
  for (const Row& r : rows) {
    g2d::BlitKernelArgs a{};
    a.dstAlphaBits = r.dstPlane ? plane : nullptr;
    a.srcAlphaBits = r.srcPlane ? plane : nullptr;
    a.keyFlag = r.key;
    a.dstBits = pixel;
    EXPECT_EQ(g2d::ChooseBlendRowRoutine<g2d::kFormatX8R8G8B8>(a, [&] { return r.features; }), r.want)
        << r.dstPlane << r.srcPlane << int(r.key) << " bits " << r.features;
  }
  // The other formats and every mixed pair have no processor path.
  g2d::BlitKernelArgs a{};
  EXPECT_EQ(g2d::ChooseBlendRowRoutine<g2d::kFormatA8R8G8B8>(a, [] { return kBoth; }), nullptr);
  EXPECT_EQ(g2d::ChooseBlendRowRoutine<g2d::kFormatR5G6B5>(a, [] { return kMmx; }), g2d::BlendRectMmx_R5G6B5);
  EXPECT_EQ(g2d::ChooseBlendRowRoutine<g2d::kFormatX1R5G5B5>(a, [] { return kSse; }), g2d::BlendRectSse_X1R5G5B5);
  EXPECT_EQ(g2d::ChooseBlendRowRoutine<g2d::kFormatR8G8B8>(a, [] { return kSse; }), g2d::BlendRectSse_R8G8B8);
}

TEST(BlendRect, ProcessorAndPerPixelValuesDiffer) {
  // 200 over 100 at alpha 128: the routines divide by 256, the per-pixel path by 255.
  Blend r8(g2d::kFormatR8G8B8, 3);
  EXPECT_EQ(r8.Run(kBoth), 150);
  EXPECT_EQ(r8.Run(kMmx), 150);
  EXPECT_EQ(r8.Run(kNone), 149);
  // A plane byte 128 at alpha 128: weight 1 on the processor path, 64 pixel by pixel.
  Blend x8(g2d::kFormatX8R8G8B8, 4);
  x8.srcPlane = true;
  EXPECT_EQ(x8.Run(kSse), 100);  // 100 + floor(100 * 1 / 256)
  EXPECT_EQ(x8.Run(kNone), 100 * 191 / 255 + 200 * 64 / 255);
  // A destination plane always goes pixel by pixel, whatever the processor has.
  Blend withDst(g2d::kFormatR8G8B8, 3);
  withDst.dstPlane = true;
  EXPECT_EQ(withDst.Run(kBoth), withDst.Run(kNone));
  // A8R8G8B8 onto itself has no processor path.
  Blend a8(g2d::kFormatA8R8G8B8, 4);
  a8.srcByte = 255;
  EXPECT_EQ(a8.Run(kBoth), a8.Run(kNone));
}

TEST(BlendRect, KeyedSourceWithoutPlaneIsBlendedPixelByPixel) {
  // Key = the source colour: pixel by pixel every source pixel matches and nothing is drawn; a processor
  // routine would have blended.
  Blend x8(g2d::kFormatX8R8G8B8, 4);
  x8.keyFlag = 1;
  g2d::BlitInfo info = x8.Info();
  info.colorKey = 0xFFC8C8C8;
  const auto args = g2d::ToKernelArgs(info);
  EXPECT_TRUE((g2d::BlendRectWith<g2d::kFormatX8R8G8B8, g2d::kFormatX8R8G8B8>(args, [] { return kBoth; })));
  EXPECT_EQ(x8.dst[0], 100);
}

TEST(BlendRect, DispatcherRefusalsClampingAndClipping) {
  Blend b(g2d::kFormatR5G6B5, 2);
  g2d::BlitInfo info = b.Info();
  for (int32_t bad : {g2d::kFormatA8, 0, 31, 19}) {
    g2d::BlitInfo i = info;
    i.dstFormat = bad;
    EXPECT_FALSE(g2d::BlendDispatch(i));
    i = info;
    i.srcFormat = bad;
    EXPECT_FALSE(g2d::BlendDispatch(i));
  }
  EXPECT_EQ(b.dst[0], 100);
  g2d::BlitInfo nullDst = info;
  nullDst.dstBits = nullptr;
  EXPECT_FALSE(g2d::BlendDispatch(nullDst));
  g2d::BlitInfo nullSrc = info;
  nullSrc.srcBits = nullptr;
  EXPECT_FALSE(g2d::BlendDispatch(nullSrc));

  // Alpha -5 blends as 0 (nothing changes), 300 as 255 (the source's colour on every path).
  info.alpha = -5;
  EXPECT_TRUE(g2d::BlendDispatch(info));
  EXPECT_EQ(b.dst, std::vector<uint8_t>(64, 100));
  for (int32_t dst : {g2d::kFormatR8G8B8, g2d::kFormatA8R8G8B8, g2d::kFormatR5G6B5}) {
    Blend full(dst, g2d::BlitBytesPerPixel(dst));
    full.srcByte = 0xFF;
    full.alpha = 300;
    g2d::BlitInfo i = full.Info();
    i.srcRect = {0, 0, 8, 1};  // one whole block
    EXPECT_TRUE(g2d::BlendDispatch(i));
    EXPECT_EQ(full.dst[0], 0xFF) << dst;
  }

  // Wholly outside the clip rectangle or the destination: true, nothing written.
  info = b.Info();
  info.alpha = 255;
  info.clipRect = {20, 0, 30, 2};
  EXPECT_TRUE(g2d::BlendDispatch(info));
  info.clipRect = {0, 0, 16, 2};
  info.x = 16;
  EXPECT_TRUE(g2d::BlendDispatch(info));
  EXPECT_EQ(b.dst, std::vector<uint8_t>(64, 100));
}

// The dispatcher reads the processor's feature bits, which the profile may replace before the process-wide
// processor object is made. Each child process starts fresh, sets the bits and blends once.
TEST(BlendRectDeathTest, FeatureBitsForcedThroughTheProfile) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto blendWith = [](int64_t features) {
    platform::GetProfile().cpuFeatures = features;
    Blend r8(g2d::kFormatR8G8B8, 3);
    g2d::BlendDispatch(r8.Info());
    std::exit(r8.dst[0]);
  };
  EXPECT_EXIT(blendWith(0), testing::ExitedWithCode(149), "");
  EXPECT_EXIT(blendWith(kMmx), testing::ExitedWithCode(150), "");
  EXPECT_EXIT(blendWith(kSse), testing::ExitedWithCode(150), "");
}

}  // namespace
