// The cursor's block writer, current-pixel and offset-pixel writers, and movers, as the effects use them.
#include <gtest/gtest.h>

#include <vector>

#include "graphics/blit/effect/testing/effect_test_support.h"
#include "graphics/blit/pixel/blit_state.h"

namespace g2d = VuskGameSDK4th::Base::Graphics::Graphics2D;
using effecttest::Memory;

namespace {

constexpr int32_t kA8 = g2d::kFormatA8R8G8B8, kX8 = g2d::kFormatX8R8G8B8, k565 = g2d::kFormatR5G6B5,
                  k888 = g2d::kFormatR8G8B8, k332 = g2d::kFormatR3G3B2;

// A cursor over dst <- src in the given mode (0..4), positioned at (1, 1) on both.
g2d::BlitState Cursor(Memory& dst, Memory& src, int mode) {
  g2d::BlitState st;
  const bool dp = mode == 3 || mode == 4, sp = mode == 2 || mode == 4;
  st.Initialize(dst.pixels.data(), src.pixels.data(), dp ? dst.plane.data() : nullptr, sp ? src.plane.data() : nullptr,
                mode == 1 ? 1 : 0, effecttest::KeyOf(src.format, src.At(2, 1)), dst.pitch, src.pitch, dst.planePitch,
                src.planePitch);
  st.dstCursor = dst.At(1, 1);
  st.srcCursor = src.At(1, 1);
  if (dp) st.dstAlphaCursor = dst.PlaneAt(1, 1);
  if (sp) st.srcAlphaCursor = src.PlaneAt(1, 1);
  return st;
}

bool SamePositions(const g2d::BlitState& a, const g2d::BlitState& b) {
  return a.dstCursor == b.dstCursor && a.srcCursor == b.srcCursor && a.dstAlphaCursor == b.dstAlphaCursor &&
         a.srcAlphaCursor == b.srcAlphaCursor;
}

// Every writer is the single-pixel put at other addresses: the block, the current pixel and the offset pixel
// give the bytes that PutPixel gives there, in all five modes, and leave the positions where they were.
template <int32_t D, int32_t S>
void WritersMatchPutPixel() {
  for (int mode = 0; mode <= 4; ++mode) {
    const Memory dst0(D, 12, 8, true, 21), src0(S, 12, 8, true, 22);
    auto run = [&](auto&& write) {
      Memory dst = dst0, src = src0;
      g2d::BlitState st = Cursor(dst, src, mode);
      const g2d::BlitState before = st;
      write(st);
      EXPECT_TRUE(SamePositions(st, before)) << D << "<-" << S << " mode " << mode;
      return dst;
    };
    // A 3 x 4 block two columns right on the destination, one on the source, at alpha 200.
    const Memory block = run([](g2d::BlitState& st) { st.PutBlock<D, S>(2, 1, 200, 3, 4); });
    const Memory pixels = run([](g2d::BlitState& st) {
      for (int r = 0; r < 4; ++r) {
        g2d::BlitState row = st;
        for (int i = 0; i < r; ++i) row.NextRow();
        for (int j = 0; j < 3; ++j) row.PutPixel<D, S>(2 + j, 1 + j, 200);
      }
    });
    EXPECT_EQ(block.pixels, pixels.pixels) << D << "<-" << S << " mode " << mode;
    EXPECT_EQ(block.plane, pixels.plane) << D << "<-" << S << " mode " << mode;
    // PutPixelAt(a, 0, b, 0) is PutPixel(a, b); PutCurrentPixel is PutPixel(0, 0); a row offset goes down rows.
    const Memory at = run([](g2d::BlitState& st) {
      st.PutPixelAt<D, S>(3, 0, 5, 0, 90);
      st.PutCurrentPixel<D, S>(255);
      st.PutPixelAt<D, S>(0, 6, 0, 3, 255);
    });
    const Memory put = run([](g2d::BlitState& st) {
      st.PutPixel<D, S>(3, 5, 90);
      st.PutPixel<D, S>(0, 0, 255);
      g2d::BlitState down = st;
      for (int i = 0; i < 3; ++i) down.NextRow();
      down.dstCursor += 3 * static_cast<int64_t>(st.dstPitch);
      if (down.dstAlphaCursor) down.dstAlphaCursor += 3 * static_cast<int64_t>(st.dstAlphaPitch);
      down.PutPixel<D, S>(0, 0, 255);
    });
    EXPECT_EQ(at.pixels, put.pixels) << D << "<-" << S << " mode " << mode;
    EXPECT_EQ(at.plane, put.plane) << D << "<-" << S << " mode " << mode;
  }
}

TEST(EffectWriters, EveryWriterIsThePixelPutAtItsAddresses) {
  WritersMatchPutPixel<kA8, kA8>();
  WritersMatchPutPixel<k565, kA8>();
  WritersMatchPutPixel<k888, k332>();
  WritersMatchPutPixel<g2d::kFormatA4R4G4B4, g2d::kFormatA8R3G3B2>();
}

TEST(EffectWriters, BlockBytesLieAtTheirOffsetsAndNothingElseChanges) {
  // dx = sx = 4, w = 4, one row, destination plane mode: which destination and plane bytes change.
  struct Case {
    int32_t d, s;
    std::vector<int> dstPixelBytes;  // first byte of each written destination pixel
    void (*write)(g2d::BlitState&);
  };
  const Case cases[] = {
      {kA8, kA8, {16, 20, 24, 28}, [](g2d::BlitState& st) { st.PutBlock<kA8, kA8>(4, 4, 255, 4, 1); }},
      {k565, kA8, {8, 10, 12, 14}, [](g2d::BlitState& st) { st.PutBlock<k565, kA8>(4, 4, 255, 4, 1); }},
      {k888, k332, {12, 15, 18, 21}, [](g2d::BlitState& st) { st.PutBlock<k888, k332>(4, 4, 255, 4, 1); }},
  };
  for (const Case& c : cases) {
    Memory dst(c.d, 10, 2, true, 1), src(c.s, 10, 2, false, 2);
    dst.Fill(0);
    src.Fill(0xFF);
    g2d::BlitState st;
    st.Initialize(dst.pixels.data(), src.pixels.data(), dst.plane.data(), nullptr, 0, 0, dst.pitch, src.pitch,
                  dst.planePitch, 0);
    c.write(st);
    const int bytes = g2d::BlitBytesPerPixel(c.d);
    for (int i = 0; i < dst.pitch * 2; ++i) {
      bool inside = false;
      for (int first : c.dstPixelBytes) inside = inside || (i >= first && i < first + bytes);
      if (!inside) {
        EXPECT_EQ(dst.pixels[i], 0) << c.d << "<-" << c.s << " byte " << i;
      }
    }
    for (int first : c.dstPixelBytes) EXPECT_NE(dst.pixels[first], 0) << c.d << "<-" << c.s << " byte " << first;
    for (int i = 0; i < static_cast<int>(dst.plane.size()); ++i) {
      EXPECT_EQ(dst.plane[i], i >= 4 && i < 8 ? 255 : 0) << c.d << "<-" << c.s << " plane byte " << i;
    }
  }
  // Rows of a 4-high block lie one pitch apart; three blocks from the same positions lie side by side.
  Memory dst(kA8, 14, 6, false, 3), src(kA8, 14, 6, false, 4);
  dst.Fill(0);
  src.Fill(0xFF);
  g2d::BlitState st;
  st.Initialize(dst.pixels.data(), src.pixels.data(), nullptr, nullptr, 0, 0, dst.pitch, src.pitch, 0, 0);
  st.SetDstPos32(1, 1);
  for (int x : {0, 4, 8}) st.PutBlock<kA8, kA8>(x, x, 255, 4, 4);
  for (int y = 0; y < 6; ++y) {
    for (int x = 0; x < 14; ++x) {
      EXPECT_EQ(dst.Pixel(x, y) != 0, x >= 1 && x < 13 && y >= 1 && y < 5) << x << "," << y;
    }
  }
}

TEST(EffectWriters, EmptyBlocksUnknownModesAndWeightsOfThePlanes) {
  Memory dst0(kX8, 6, 6, true, 5), src0(kX8, 6, 6, true, 6);
  // w <= 0, h <= 0 and a mode outside 0..4 write nothing.
  for (int mode : {0, 4, 7}) {
    Memory dst = dst0, src = src0;
    g2d::BlitState st = Cursor(dst, src, mode == 7 ? 4 : mode);
    if (mode == 7) st.mode = 7;
    st.PutBlock<kX8, kX8>(0, 0, 255, 0, 4);
    st.PutBlock<kX8, kX8>(0, 0, 255, 4, -1);
    if (mode == 7) {
      st.PutBlock<kX8, kX8>(0, 0, 255, 4, 4);
      st.PutPixelAt<kX8, kX8>(1, 1, 1, 1, 255);
      st.PutCurrentPixel<kX8, kX8>(255);
    }
    EXPECT_EQ(dst.pixels, dst0.pixels) << mode;
    EXPECT_EQ(dst.plane, dst0.plane) << mode;
  }
  auto once = [&](int mode, uint8_t srcPlane, int32_t alpha) {
    Memory dst = dst0, src = src0;
    *src.PlaneAt(1, 1) = srcPlane;
    g2d::BlitState st = Cursor(dst, src, mode);
    st.PutCurrentPixel<kX8, kX8>(alpha);
    return dst;
  };
  // Source plane: 255 weighs as the alpha alone, 0 as nothing.
  EXPECT_EQ(once(2, 255, 140).pixels, once(0, 0, 140).pixels);
  EXPECT_EQ(once(2, 0, 140).pixels, dst0.pixels);
  // Both planes: plane + alpha - 255, so 100 with 155 is nothing and 255 is the destination-plane result.
  EXPECT_EQ(once(4, 100, 155).pixels, dst0.pixels);
  EXPECT_EQ(once(4, 100, 155).plane, dst0.plane);
  EXPECT_EQ(once(4, 255, 155).pixels, once(3, 0, 155).pixels);
  EXPECT_EQ(once(4, 255, 155).plane, once(3, 0, 155).plane);
  // Alpha 0 changes nothing in any mode.
  for (int mode = 0; mode <= 4; ++mode) {
    EXPECT_EQ(once(mode, 255, 0).pixels, dst0.pixels) << mode;
    EXPECT_EQ(once(mode, 255, 0).plane, dst0.plane) << mode;
  }
}

TEST(EffectWriters, MoversStepByPitchAndPixelSize) {
  std::vector<uint8_t> pixels(4096), plane(1024);
  uint8_t* const mid = pixels.data() + 2048;
  uint8_t* const planeMid = plane.data() + 512;
  g2d::BlitState st;
  st.Initialize(mid, mid, nullptr, nullptr, 0, 0, 100, 60, 0, 0);
  st.MoveDst32(5, 7);
  EXPECT_EQ(st.dstCursor, mid + 7 * 100 + 20);
  EXPECT_EQ(st.dstAlphaCursor, nullptr);
  st.Initialize(mid, mid, planeMid, nullptr, 0, 0, 100, 60, 30, 0);
  st.MoveDst32(5, 7);
  EXPECT_EQ(st.dstAlphaCursor, planeMid + 7 * 30 + 5);
  st.MoveSrc24(-2, 0);
  EXPECT_EQ(st.srcCursor, mid - 6);
  st.MoveSrc8(3, 1);
  EXPECT_EQ(st.srcCursor, mid - 6 + 60 + 3);
  EXPECT_EQ(st.srcAlphaCursor, nullptr);
}

}  // namespace
