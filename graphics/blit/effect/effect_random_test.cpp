// The random-drawing effects under pinned seeds: the dissolve's block grid and draw order, the streaks' runs,
// the continuity of each kernel's sequence across calls, and the generators' life.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "base/math/random.h"
#include "graphics/blit/effect/effect_dispatch.h"
#include "graphics/blit/effect/effect_random.h"
#include "graphics/blit/effect/testing/effect_test_support.h"
#include "graphics/blit/pixel/blit_state.h"
#include "graphics/blit/pixel/transfer_clip.h"
#include "platform/win_time.h"

namespace g2d = VuskGameSDK4th::Base::Graphics::Graphics2D;
using effecttest::Memory;
using VuskGameSDK4th::Base::Math::CRandom;

namespace {

constexpr int32_t kX8 = g2d::kFormatX8R8G8B8;
using DissolveX8 = g2d::EffectRandom<g2d::DissolveBlocksFamily, kX8, kX8>;
using StreakHX8 = g2d::EffectRandom<g2d::StreakNoiseHFamily, kX8, kX8>;
using StreakVX8 = g2d::EffectRandom<g2d::StreakNoiseVFamily, kX8, kX8>;

// An X8R8G8B8 picture whose every pixel names its own position; the top byte stays 0.
Memory Unique(int w, int h) {
  Memory m(kX8, w, h, false, 3);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) m.SetPixel(x, y, static_cast<uint32_t>(y + 1) << 12 | static_cast<uint32_t>(x + 1));
  }
  return m;
}

Memory Zeroed(int w, int h) {
  Memory m(kX8, w, h, false, 4);
  m.Fill(0);
  return m;
}

uint32_t Colour(Memory& m, int x, int y) { return m.Pixel(x, y) & 0xFFFFFFu; }

CRandom Twin(uint32_t seed) {
  CRandom r;
  r.Seed(seed);
  return r;
}

struct Block {
  int x, y, w, h;
};

TEST(DissolveBlocks, GridFromTheClippedCornerDrawnInRowMajorOrder) {
  struct Case {
    const char* what;
    int dw, dh;
    int32_t x, y;
    RECT srcRect;
    int gx, gy, sx, sy;  // destination and source pixel of the grid's corner
    std::vector<Block> blocks;
  };
  const Case cases[] = {
      {"10 x 7", 14, 10, 1, 1, {2, 3, 12, 10}, 1, 1, 2, 3,
       {{0, 0, 4, 4}, {4, 0, 4, 4}, {8, 0, 2, 4}, {0, 4, 4, 3}, {4, 4, 4, 3}, {8, 4, 2, 3}}},
      {"narrower than 4", 6, 6, 0, 0, {0, 0, 3, 5}, 0, 0, 0, 0, {{0, 0, 3, 4}, {0, 4, 3, 1}}},
      {"lower than 4", 8, 3, 0, 0, {0, 0, 6, 2}, 0, 0, 0, 0, {{0, 0, 4, 2}, {4, 0, 2, 2}}},
      {"1 x 1", 3, 3, 2, 2, {5, 5, 6, 6}, 2, 2, 5, 5, {{0, 0, 1, 1}}},
      // Point (-2, -3) on a 12 x 10 destination: the grid starts at destination (0, 0), source (7, 9).
      {"point above left", 12, 10, -2, -3, {5, 6, 19, 19}, 0, 0, 7, 9,
       {{0, 0, 4, 4}, {4, 0, 4, 4}, {8, 0, 4, 4}, {0, 4, 4, 4}, {4, 4, 4, 4}, {8, 4, 4, 4},
        {0, 8, 4, 2}, {4, 8, 4, 2}, {8, 8, 4, 2}}},
  };
  int drawnBlocks = 0, skippedBlocks = 0;
  for (const Case& c : cases) {
    for (uint32_t seed = 1; seed <= 12; ++seed) {
      Memory src = Unique(20, 20), dst = Zeroed(c.dw, c.dh);
      DissolveX8::Acquire().Seed(seed);
      CRandom twin = Twin(seed);
      ASSERT_TRUE(g2d::DissolveBlocksDispatch(
          effecttest::Describe(dst, src, c.x, c.y, c.srcRect, {0, 0, c.dw, c.dh}, 255, 511)));
      std::vector<std::vector<bool>> want(c.dh, std::vector<bool>(c.dw));
      for (const Block& b : c.blocks) {
        const bool drawn = twin.Get(1024) <= 511;
        (drawn ? drawnBlocks : skippedBlocks)++;
        for (int y = b.y; y < b.y + b.h; ++y) {
          for (int x = b.x; x < b.x + b.w; ++x) want[c.gy + y][c.gx + x] = drawn;
        }
      }
      for (int y = 0; y < c.dh; ++y) {
        for (int x = 0; x < c.dw; ++x) {
          const uint32_t expected = want[y][x] ? Colour(src, x - c.gx + c.sx, y - c.gy + c.sy) : 0;
          ASSERT_EQ(Colour(dst, x, y), expected) << c.what << " seed " << seed << " at " << x << "," << y;
        }
      }
      // One draw per block and no more.
      EXPECT_EQ(DissolveX8::Acquire().Next(), twin.Next()) << c.what;
    }
  }
  EXPECT_GT(drawnBlocks, 0);
  EXPECT_GT(skippedBlocks, 0);
}

TEST(DissolveBlocks, EachPairsSequenceRunsOnAcrossCalls) {
  DissolveX8::Acquire().Seed(99);
  CRandom twin = Twin(99);
  Memory src = Unique(8, 8);
  for (int call = 0; call < 3; ++call) {
    Memory dst = Zeroed(8, 8);
    const RECT whole{0, 0, 8, 8};
    ASSERT_TRUE(g2d::DissolveBlocksDispatch(effecttest::Describe(dst, src, 0, 0, whole, whole, 255, 300)));
    for (int b = 0; b < 4; ++b) {
      const bool drawn = twin.Get(1024) <= 300;
      const int bx = (b % 2) * 4, by = (b / 2) * 4;
      EXPECT_EQ(Colour(dst, bx + 1, by + 2) != 0, drawn) << "call " << call << " block " << b;
    }
    // Another pair's dissolve between the calls draws from its own generator.
    Memory other(g2d::kFormatR5G6B5, 8, 8, false, 5), otherSrc(g2d::kFormatR5G6B5, 8, 8, false, 6);
    ASSERT_TRUE(g2d::DissolveBlocksDispatch(
        effecttest::Describe(other, otherSrc, 0, 0, {0, 0, 8, 8}, {0, 0, 8, 8}, 255, 300)));
  }
}

// The horizontal streaks as their rules read, pixel by pixel, for an X8R8G8B8 pair at alpha 255.
void ModelStreakH(CRandom& twin, Memory& dst, Memory& src, int32_t x, int32_t y, RECT srcRect, RECT clip,
                  int32_t progress) {
  POINT p{x, y};
  if (!g2d::ClipTransferRect(&p, &srcRect, clip, dst.w, dst.h, src.w, src.h)) return;
  const int C = 1024 - std::clamp(progress, 0, 1024);
  const int W = srcRect.right - srcRect.left;
  for (int row = 0; row < srcRect.bottom - srcRect.top; ++row) {
    int i = static_cast<int>(twin.Get(C)) - C / 2;
    while (i < W + C) {
      int L = static_cast<int>(twin.Get(C));
      if (L < 2) L = 2;
      const int c = srcRect.left + i + L / 2;
      if (c >= 0 && c < src.w) {
        for (int k = 0; k < L; ++k) {
          const int dx = p.x + i + k;
          if (dx >= 0 && dx < dst.w && dx >= clip.left && dx < clip.right) {
            dst.SetPixel(dx, p.y + row, Colour(src, c, srcRect.top + row));
          }
        }
      }
      i += L;
    }
  }
}

struct StreakCase {
  const char* what;
  int dw, dh;
  int32_t x, y;
  RECT srcRect, clip;
};
const StreakCase kStreakCases[] = {
    {"whole surface", 30, 6, 0, 0, {0, 0, 30, 6}, {0, 0, 30, 6}},
    {"odd width, spill right", 40, 5, 3, 0, {4, 0, 13, 5}, {0, 0, 40, 5}},
    {"clip inside the transfer", 40, 6, 2, 1, {0, 0, 30, 5}, {7, 0, 19, 6}},
    {"point left of the destination", 20, 4, -2, 0, {3, 0, 25, 4}, {0, 0, 20, 4}},
    {"narrow rectangle in a wide source", 40, 3, 10, 0, {12, 0, 15, 3}, {0, 0, 40, 3}},
};

TEST(StreakNoise, HorizontalRunsFollowTheirDrawsExactly) {
  for (int32_t progress : {1024, 5000, 1023, 1022, 1016, 990, 900, 0, -5}) {
    for (const StreakCase& c : kStreakCases) {
      Memory src = Unique(31, 7), dst = Zeroed(c.dw, c.dh), want = Zeroed(c.dw, c.dh);
      StreakHX8::Acquire().Seed(progress + 7);
      CRandom twin = Twin(progress + 7);
      // Two calls: the second continues the first one's sequence.
      for (int call = 0; call < 2; ++call) {
        ASSERT_TRUE(
            g2d::StreakNoiseHDispatch(effecttest::Describe(dst, src, c.x, c.y, c.srcRect, c.clip, 255, progress)));
        ModelStreakH(twin, want, src, c.x, c.y, c.srcRect, c.clip, progress);
        ASSERT_EQ(dst.pixels, want.pixels) << c.what << " at progress " << progress << " call " << call;
      }
      EXPECT_EQ(StreakHX8::Acquire().Next(), twin.Next()) << c.what << " at progress " << progress;
    }
  }
}

TEST(StreakNoise, FullProgressCutsRowsIntoPairsColouredByTheirRightPixel) {
  // Transfer 5 wide from source column 4 at destination column 3: pairs (3, 4) <- 5, (5, 6) <- 7, and the odd
  // last pair (7, 8) <- 9, the column just right of the rectangle; destination column 8 lies beyond the
  // transfer and is written because the clip allows it.
  Memory src = Unique(31, 2), dst = Zeroed(12, 2);
  ASSERT_TRUE(g2d::StreakNoiseHDispatch(effecttest::Describe(dst, src, 3, 0, {4, 0, 9, 2}, {0, 0, 12, 2}, 255, 1024)));
  const int from[12] = {-1, -1, -1, 5, 5, 7, 7, 9, 9, -1, -1, -1};
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 12; ++x) EXPECT_EQ(Colour(dst, x, y), from[x] < 0 ? 0 : Colour(src, from[x], y)) << x;
  }
  // With the rectangle ending on the source's right edge the last pair's colour lies outside: it is skipped.
  Memory edge = Zeroed(12, 2);
  ASSERT_TRUE(
      g2d::StreakNoiseHDispatch(effecttest::Describe(edge, src, 0, 0, {26, 0, 31, 2}, {0, 0, 12, 2}, 255, 1024)));
  for (int x = 0; x < 12; ++x) EXPECT_EQ(Colour(edge, x, 0), x < 4 ? Colour(src, 26 + (x | 1), 0) : 0u) << x;
}

// Transposes an X8R8G8B8 picture.
Memory Transposed(Memory& m) {
  Memory t = Zeroed(m.h, m.w);
  for (int y = 0; y < m.h; ++y) {
    for (int x = 0; x < m.w; ++x) t.SetPixel(y, x, m.Pixel(x, y));
  }
  return t;
}

TEST(StreakNoise, VerticalIsTheHorizontalOfTheTransposedPicture) {
  struct Case {
    int32_t x, y;
    RECT srcRect, clip;
  };
  const Case cases[] = {{2, -3, {1, 2, 36, 23}, {0, 4, 40, 25}},  // a clip cutting rows, rows above the destination
                        {5, 0, {0, 0, 37, 23}, {0, 0, 40, 30}},
                        {0, 1, {10, 0, 11, 23}, {0, 0, 40, 30}}};  // one column wide
  for (const Case& c : cases) {
    for (int32_t progress : {1024, 1023, 1000, 900, 0}) {
      Memory src = Unique(37, 23), dst = Zeroed(40, 30);
      Memory srcT = Transposed(src), dstT = Zeroed(30, 40);
      const uint32_t seed = 1000u + static_cast<uint32_t>(progress);
      StreakVX8::Acquire().Seed(seed);
      StreakHX8::Acquire().Seed(seed);
      const RECT r = c.srcRect, k = c.clip;
      ASSERT_TRUE(g2d::StreakNoiseVDispatch(effecttest::Describe(dst, src, c.x, c.y, r, k, 255, progress)));
      const RECT rT{r.top, r.left, r.bottom, r.right}, kT{k.top, k.left, k.bottom, k.right};
      ASSERT_TRUE(g2d::StreakNoiseHDispatch(effecttest::Describe(dstT, srcT, c.y, c.x, rT, kT, 255, progress)));
      EXPECT_EQ(Transposed(dstT).pixels, dst.pixels) << "progress " << progress << " x " << c.x;
      EXPECT_EQ(StreakVX8::Acquire().Next(), StreakHX8::Acquire().Next()) << "the same number of draws";
    }
  }
}

// One surface as both source and destination (the memory surfaces grant the second lock): the blocks are
// written one after the other in their drawn order, so a block may read pixels an earlier block wrote.
TEST(DissolveBlocks, SharedMemoryIsWrittenBlockByBlockInDrawOrder) {
  for (uint32_t seed : {3u, 4u, 5u}) {
    Memory surface = Unique(12, 10);
    Memory want = surface;
    DissolveX8::Acquire().Seed(seed);
    CRandom twin = Twin(seed);
    // Down one row and left two columns: a block reads pixels that the block right of it writes one row up.
    g2d::BlitInfo info = effecttest::Describe(surface, surface, 0, 1, {2, 0, 12, 9}, {0, 0, 12, 10}, 255, 600);
    ASSERT_TRUE(g2d::DissolveBlocksDispatch(info));
    g2d::BlitState st;
    st.Initialize(want.pixels.data(), want.pixels.data(), nullptr, nullptr, 0, 0, want.pitch, want.pitch, 0, 0);
    const Block blocks[] = {{0, 0, 4, 4}, {4, 0, 4, 4}, {8, 0, 2, 4}, {0, 4, 4, 4}, {4, 4, 4, 4},
                            {8, 4, 2, 4}, {0, 8, 4, 1}, {4, 8, 4, 1}, {8, 8, 2, 1}};
    for (const Block& b : blocks) {
      if (twin.Get(1024) > 600) continue;
      st.SetDstPos32(b.x, 1 + b.y);
      st.SetSrcPos32(2 + b.x, b.y);
      st.PutBlock<kX8, kX8>(0, 0, 255, b.w, b.h);
    }
    EXPECT_EQ(surface.pixels, want.pixels) << "seed " << seed;
  }
}

// What clipped-away and null calls leave: no draw, no generator, nothing written; and the first call that
// draws makes the generator from the clock at that moment. Run in a fresh process, so no earlier test has
// made these pairs' generators.
TEST(EffectRandomDeathTest, GeneratorIsMadeFromTheClockByTheFirstCallThatDraws) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto body = [] {
    constexpr int32_t kD = g2d::kFormatA8R3G3B2, kS = g2d::kFormatX4R4G4B4;
    using Dissolve = g2d::EffectRandom<g2d::DissolveBlocksFamily, kD, kS>;
    using StreakH = g2d::EffectRandom<g2d::StreakNoiseHFamily, kD, kS>;
    using StreakV = g2d::EffectRandom<g2d::StreakNoiseVFamily, kD, kS>;
    bool (*const dispatches[])(g2d::BlitInfo) = {g2d::DissolveBlocksDispatch, g2d::StreakNoiseHDispatch,
                                                 g2d::StreakNoiseVDispatch};
    Memory dst(kD, 4, 4, false, 1), src(kS, 4, 4, false, 2);
    const Memory before = dst;
    bool ok = true;
    for (auto dispatch : dispatches) {
      g2d::BlitInfo nullDst = effecttest::Describe(dst, src, 0, 0, {0, 0, 4, 4}, {0, 0, 4, 4}, 255, 500);
      nullDst.dstBits = nullptr;
      g2d::BlitInfo nullSrc = effecttest::Describe(dst, src, 50, 0, {0, 0, 4, 4}, {0, 0, 4, 4}, 255, 500);
      nullSrc.srcBits = nullptr;  // also clipped away: the null test comes first
      ok = ok && !dispatch(nullDst) && !dispatch(nullSrc);
      ok = ok && dispatch(effecttest::Describe(dst, src, 50, 0, {0, 0, 4, 4}, {0, 0, 4, 4}, 255, 500));
      ok = ok && dispatch(effecttest::Describe(dst, src, 0, 0, {9, 0, 12, 4}, {0, 0, 4, 4}, 255, 500));
      ok = ok && dispatch(effecttest::Describe(dst, src, 0, 0, {0, 0, 4, 4}, {2, 0, 2, 4}, 255, 500));
    }
    ok = ok && dst.pixels == before.pixels && !Dissolve::IsCreated() && !StreakH::IsCreated() && !StreakV::IsCreated();
    platform::VirtualClock clock(0x100000000ull + 4242);  // the seed is the clock's low 32 bits
    platform::SetClockForTesting(&clock);
    // A 1 x 1 dissolve draws once; the streaks at full progress draw nothing.
    for (auto dispatch : dispatches) {
      ok = ok && dispatch(effecttest::Describe(dst, src, 0, 0, {0, 0, 1, 1}, {0, 0, 4, 4}, 255, 1024));
    }
    platform::SetClockForTesting(nullptr);
    CRandom twin = Twin(4242);
    const uint32_t first = twin.Next(), second = twin.Next();
    ok = ok && Dissolve::Acquire().Next() == second && StreakH::Acquire().Next() == first &&
         StreakV::Acquire().Next() == first;
    std::exit(ok ? 0 : 1);
  };
  EXPECT_EXIT(body(), testing::ExitedWithCode(0), "");
}

}  // namespace
