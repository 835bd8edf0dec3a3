#include "graphics/blit/pixel/blit_state.h"

#include <gtest/gtest.h>

#include <vector>

#include "graphics/blit/pixel/format_dispatch.h"

namespace g2d = VuskGameSDK4th::Base::Graphics::Graphics2D;

namespace {

TEST(BlitState, ModeFollowsPlanesThenKeyFlag) {
  uint8_t pixel[4] = {}, plane = 0;
  struct {
    bool dstPlane, srcPlane;
    uint8_t key;
    int32_t mode;
  } cases[] = {{false, false, 0, 0}, {false, false, 1, 1}, {false, true, 1, 2},
               {true, false, 1, 3},   {true, true, 0, 4},    {true, false, 0, 3}};
  for (const auto& c : cases) {
    g2d::BlitState st;
    st.Initialize(pixel, pixel, c.dstPlane ? &plane : nullptr, c.srcPlane ? &plane : nullptr, c.key, 0, 4, 4, 7, 9);
    EXPECT_EQ(st.mode, c.mode);
    EXPECT_EQ(st.dstAlphaStep, c.dstPlane ? 1 : 0);
    EXPECT_EQ(st.dstAlphaPitch, c.dstPlane ? 7 : 0);
    EXPECT_EQ(st.srcAlphaPitch, c.srcPlane ? 9 : 0);
  }
}

TEST(BlitState, PositionsScaleByBytesAndMissingPlanesStayNull) {
  std::vector<uint8_t> dst(100), src(100), plane(100);
  g2d::BlitState st;
  st.Initialize(dst.data(), src.data(), plane.data(), nullptr, 0, 0, 20, -10, 10, 0);
  st.SetDstPos24(2, 3);
  EXPECT_EQ(st.dstCursor, dst.data() + 3 * 20 + 6);
  EXPECT_EQ(st.dstAlphaCursor, plane.data() + 3 * 10 + 2);
  st.SetSrcPos16(1, -2);  // signed pitch: row -2 of a bottom-up source
  EXPECT_EQ(st.srcCursor, src.data() + 20 + 2);
  EXPECT_EQ(st.srcAlphaCursor, nullptr);
  st.MoveSrc32(1, 1);
  EXPECT_EQ(st.srcAlphaCursor, nullptr);
  EXPECT_EQ(st.srcCursor, src.data() + 20 + 2 - 10 + 4);
  st.MoveDst8(-1, 1);
  EXPECT_EQ(st.dstCursor, dst.data() + 4 * 20 + 5);
  EXPECT_EQ(st.dstAlphaCursor, plane.data() + 4 * 10 + 1);
}

TEST(BlitState, PutPixelChoosesOperationByMode) {
  using namespace g2d;
  // Index 5 on R8G8B8 is byte 15; on the plane byte 5.
  std::vector<uint8_t> dst(24, 0), src(24, 0xFF), dplane(8, 0), splane(8, 128);
  BlitState st;
  st.Initialize(dst.data(), src.data(), dplane.data(), nullptr, 0, 0, 24, 24, 8, 8);
  st.PutPixel<kFormatR8G8B8, kFormatR8G8B8>(5, 0, 200);
  EXPECT_EQ(dst[15], 0xFF);
  EXPECT_EQ(dst[14], 0);
  EXPECT_EQ(dplane[5], 200);

  // Mode 2: the source plane byte times the alpha. 128 x 128 -> 64; white onto black gives 64.
  std::fill(dst.begin(), dst.end(), 0);
  st.Initialize(dst.data(), src.data(), nullptr, splane.data(), 0, 0, 24, 24, 8, 8);
  st.PutPixel<kFormatR8G8B8, kFormatR8G8B8>(0, 0, 128);
  EXPECT_EQ(dst[0], 64);
  st.PutPixel<kFormatR8G8B8, kFormatR8G8B8>(1, 1, 255);
  EXPECT_EQ(dst[3], 128);

  // An X8R8G8B8 source under R5G6B5 steps 4 bytes a pixel and reads only the colour bytes.
  uint16_t d16[2] = {};
  const uint8_t x8[8] = {0, 0, 0, 0x80, 0, 0, 0xFF, 0x80};
  st.Initialize(reinterpret_cast<uint8_t*>(d16), x8, nullptr, nullptr, 0, 0, 4, 8, 0, 0);
  st.PutPixel<kFormatR5G6B5, kFormatX8R8G8B8>(0, 1, 255);
  EXPECT_EQ(d16[0], 0xF800);

  // Mode 1 skips the key colour; a mode outside 0..4 writes nothing.
  std::fill(dst.begin(), dst.end(), 0);
  st.Initialize(dst.data(), src.data(), nullptr, nullptr, 1, 0xFFFFFFFF, 24, 24, 0, 0);
  st.PutPixel<kFormatR8G8B8, kFormatR8G8B8>(0, 0, 255);
  EXPECT_EQ(dst[0], 0);
  st.mode = 7;
  st.PutPixel<kFormatR8G8B8, kFormatR8G8B8>(0, 0, 255);
  EXPECT_EQ(dst[0], 0);
}

template <int32_t D, int32_t S>
struct ReadOp {
  static g2d::PixelChannels Run(const uint8_t* p) { return g2d::PixelLayout<S>::Read(p); }
};

template <int32_t D, int32_t S>
struct PutRectOp {
  static bool Run(const g2d::BlitKernelArgs& a) { return g2d::PutPixelRect<D, S>(a); }
};

// The canonical walk for all 100 pairs: an opaque white 2 x 2 source put at alpha 255 into the middle of a
// 4 x 4 destination gives the converted white there and leaves the border alone.
TEST(PutPixelRect, WalksTheClippedRectangleForEveryPair) {
  using namespace g2d;
  const int32_t formats[] = {20, 21, 22, 23, 24, 25, 26, 27, 29, 30};
  for (int32_t df : formats) {
    for (int32_t sf : formats) {
      const int bd = BlitBytesPerPixel(df), bs = BlitBytesPerPixel(sf);
      std::vector<uint8_t> src(2 * 2 * bs, 0xFF), dst(4 * 4 * bd, 0);
      BlitKernelArgs a{dst.data(), src.data(), nullptr, nullptr, 0, 0, 4, 4, 2, 2, 4 * bd, 2 * bs, 0, 0,
                       1, 1, {0, 0, 2, 2}, {0, 0, 4, 4}, 300, 0};
      ASSERT_TRUE((DispatchFormatPair<PutRectOp>(df, sf, false, a))) << df << " " << sf;
      for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
          const bool inside = x >= 1 && x <= 2 && y >= 1 && y <= 2;
          const uint8_t* p = &dst[(y * 4 + x) * bd];
          const PixelChannels c = DispatchSourceFormat<kFormatA8R8G8B8, ReadOp>(df, PixelChannels{}, p);
          EXPECT_EQ(c.r != 0, inside) << df << "<-" << sf << " at " << x << "," << y;
        }
      }
      a.dstBits = nullptr;
      EXPECT_FALSE((DispatchFormatPair<PutRectOp>(df, sf, false, a)));
    }
  }
}

}  // namespace
