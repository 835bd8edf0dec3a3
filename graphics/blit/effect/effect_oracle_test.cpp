// Every effect at its full progress writes exactly what the blitter's constant-alpha blend (its per-pixel
// path) writes for the same rectangle and clip: for all 100 format pairs, in each of the five modes, pixels,
// planes and the guard bytes after every row. The streaks at full progress take each pixel pair's colour
// from the pair's second pixel, so they are held to the blend on a source whose pairs are duplicated.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "graphics/blit/effect/effect_dispatch.h"
#include "graphics/blit/effect/effect_random.h"
#include "graphics/blit/effect/testing/effect_test_support.h"
#include "graphics/blit/pixel/blend_rect.h"

namespace g2d = VuskGameSDK4th::Base::Graphics::Graphics2D;
using effecttest::Memory;

namespace {

template <int32_t D, int32_t S>
struct PerPixelBlendOp {
  static bool Run(const g2d::BlitKernelArgs& a) { return g2d::BlendRectWith<D, S>(a, [] { return 0u; }); }
};

bool PerPixelBlend(const g2d::BlitInfo& info) {
  const g2d::BlitKernelArgs args = g2d::ToKernelArgs(info);
  return g2d::DispatchFormatPair<PerPixelBlendOp>(info.dstFormat, info.srcFormat, false, args);
}

enum class Dup { kNone, kColumns, kRows };

// Copies the second pixel of every pair (counted from column s0 or row t0) over the first, planes included.
void DuplicatePairs(Memory& m, Dup dup, int s0, int t0) {
  if (dup == Dup::kColumns) {
    for (int y = 0; y < m.h; ++y) {
      for (int x = s0; x + 1 < m.w; x += 2) {
        m.SetPixel(x, y, m.Pixel(x + 1, y));
        if (!m.plane.empty()) *m.PlaneAt(x, y) = *m.PlaneAt(x + 1, y);
      }
    }
  } else if (dup == Dup::kRows) {
    for (int y = t0; y + 1 < m.h; y += 2) {
      for (int x = 0; x < m.w; ++x) {
        m.SetPixel(x, y, m.Pixel(x, y + 1));
        if (!m.plane.empty()) *m.PlaneAt(x, y) = *m.PlaneAt(x, y + 1);
      }
    }
  }
}

TEST(EffectOracle, FullProgressEqualsThePerPixelBlendForEveryPairAndMode) {
  struct Effect {
    const char* name;
    bool (*dispatch)(g2d::BlitInfo);
    int32_t progress;
    Dup dup;
  };
  const Effect effects[] = {
      {"ordered", g2d::DitherOrderedDispatch, 1024, Dup::kNone},
      {"ordered", g2d::DitherOrderedDispatch, 960, Dup::kNone},
      {"spiral", g2d::DitherSpiralDispatch, 1024, Dup::kNone},
      {"spiral", g2d::DitherSpiralDispatch, 960, Dup::kNone},
      {"dissolve", g2d::DissolveBlocksDispatch, 1024, Dup::kNone},
      {"dissolve", g2d::DissolveBlocksDispatch, 1023, Dup::kNone},
      {"streak h", g2d::StreakNoiseHDispatch, 1024, Dup::kColumns},
      {"streak h", g2d::StreakNoiseHDispatch, 1023, Dup::kColumns},
      {"streak v", g2d::StreakNoiseVDispatch, 1024, Dup::kRows},
      {"streak v", g2d::StreakNoiseVDispatch, 1023, Dup::kRows},
  };
  // Destination 14 x 11, source 13 x 10. The source rectangle (1, 0)-(13, 10) placed at (-1, 2) and cut by the
  // clip (1, 1)-(12, 10) leaves destination (1, 2)-(11, 10) from source (3, 0)-(13, 8): 10 x 8, even both ways,
  // so the streaks' pairs end on the transfer's edges.
  const RECT srcRect{1, 0, 13, 10}, clip{1, 1, 12, 10};
  const int s0 = 3, t0 = 0;
  int failures = 0;
  for (int32_t df : effecttest::kFormats) {
    for (int32_t sf : effecttest::kFormats) {
      for (int mode = 0; mode <= 4; ++mode) {
        for (int32_t alpha : {255, 130}) {
          for (const Effect& e : effects) {
            const bool dstPlane = mode == 3 || mode == 4, srcPlane = mode == 2 || mode == 4;
            Memory src(sf, 13, 10, srcPlane, 7u * static_cast<uint32_t>(df * 131 + sf));
            Memory dst(df, 14, 11, dstPlane, 11u * static_cast<uint32_t>(sf * 137 + df));
            uint32_t key = 0;
            if (mode == 1) {
              // A third of the source pixels carry the key colour.
              for (int y = 0; y < src.h; ++y) {
                for (int x = (y % 3); x < src.w; x += 3) src.SetPixel(x, y, src.Pixel(0, 0));
              }
              key = effecttest::KeyOf(sf, src.At(0, 0));
            }
            DuplicatePairs(src, e.dup, s0, t0);
            // Every third destination pixel of the transfer already holds the bytes of the source pixel that
            // lands on it, every other one of those with the top bit of its last byte flipped: a spare bit,
            // an alpha bit or a colour bit by format, so "already equal" is met in each of its forms.
            if (dst.bytes == src.bytes) {
              for (int y = 2; y < 10; ++y) {
                for (int x = 1 + y % 3; x < 11; x += 3) {
                  std::memcpy(dst.At(x, y), src.At(x + 2, y - 2), dst.bytes);
                  if (x % 2 == 0) dst.At(x, y)[dst.bytes - 1] ^= 0x80;
                }
              }
            }
            Memory expected = dst;
            g2d::BlitInfo info = effecttest::Describe(dst, src, -1, 2, srcRect, clip, alpha, e.progress);
            info.keyFlag = mode == 1 ? 1 : 0;
            info.colorKey = key;
            g2d::BlitInfo oracle = effecttest::Describe(expected, src, -1, 2, srcRect, clip, alpha, 0);
            oracle.keyFlag = info.keyFlag;
            oracle.colorKey = key;
            ASSERT_TRUE(e.dispatch(info));
            ASSERT_TRUE(PerPixelBlend(oracle));
            const bool same = dst.pixels == expected.pixels && dst.plane == expected.plane;
            if (!same && ++failures <= 10) {
              ADD_FAILURE() << e.name << " at " << e.progress << ": " << df << " <- " << sf << " mode " << mode
                            << " alpha " << alpha;
            }
          }
        }
      }
    }
  }
  EXPECT_EQ(failures, 0);
}

// The 32-bit pairs the transitions use, in the plain mode at alpha 255, are written several pixels at a time;
// a colour key that no source pixel carries changes nothing, and keeps them on the one-pixel writers, so
// the two must agree byte for byte at every progress, with the same draws. Pixels come from three colours
// with random spare or alpha bytes, so a destination pixel often already holds its source's colour.
constexpr int32_t kA8 = g2d::kFormatA8R8G8B8, kX8 = g2d::kFormatX8R8G8B8;

// A drawing family's generator for the X8R8G8B8 source onto either destination; void for the dithers.
template <class Family>
struct Generator {
  static void Reseed(int32_t dstFormat, uint32_t seed) {
    dstFormat == kA8 ? g2d::EffectRandom<Family, kA8, kX8>::Acquire().Seed(seed)
                     : g2d::EffectRandom<Family, kX8, kX8>::Acquire().Seed(seed);
  }
  static uint32_t NextDraw(int32_t dstFormat) {
    return dstFormat == kA8 ? g2d::EffectRandom<Family, kA8, kX8>::Acquire().Next()
                            : g2d::EffectRandom<Family, kX8, kX8>::Acquire().Next();
  }
};
template <>
struct Generator<void> {
  static void Reseed(int32_t, uint32_t) {}
  static uint32_t NextDraw(int32_t) { return 0; }
};

TEST(EffectOracle, WordPairsAtFullAlphaMatchTheOnePixelWriters) {
  struct Effect {
    const char* name;
    bool (*dispatch)(g2d::BlitInfo);
    void (*reseed)(int32_t dstFormat, uint32_t seed);  // the pair's generator, before each run
    uint32_t (*nextDraw)(int32_t dstFormat);           // and its next draw after it
  };
  const Effect effects[] = {
      {"ordered", g2d::DitherOrderedDispatch, Generator<void>::Reseed, Generator<void>::NextDraw},
      {"spiral", g2d::DitherSpiralDispatch, Generator<void>::Reseed, Generator<void>::NextDraw},
      {"dissolve", g2d::DissolveBlocksDispatch, Generator<g2d::DissolveBlocksFamily>::Reseed,
       Generator<g2d::DissolveBlocksFamily>::NextDraw},
      {"streak h", g2d::StreakNoiseHDispatch, Generator<g2d::StreakNoiseHFamily>::Reseed,
       Generator<g2d::StreakNoiseHFamily>::NextDraw},
      {"streak v", g2d::StreakNoiseVDispatch, Generator<g2d::StreakNoiseVFamily>::Reseed,
       Generator<g2d::StreakNoiseVFamily>::NextDraw},
  };
  struct Shape {
    const char* what;
    int dw, dh, sw, sh;
    int32_t x, y;
    RECT srcRect, clip;
  };
  const Shape shapes[] = {
      {"odd widths, whole clip", 37, 23, 35, 21, 2, 1, {1, 1, 34, 20}, {0, 0, 37, 23}},
      {"clipped on every side", 37, 23, 35, 21, -1, -2, {0, 0, 35, 21}, {3, 2, 30, 19}},
      {"more than 64 blocks a band", 301, 9, 303, 11, 0, 0, {2, 1, 303, 11}, {0, 0, 301, 9}},
      {"narrower than a block", 7, 6, 7, 6, 1, 0, {4, 0, 7, 6}, {0, 0, 7, 6}},
  };
  const uint32_t kColours[] = {0x00C04020u, 0x0010E070u, 0x00000000u};
  const uint32_t kUnusedKey = 0x00123456u;
  auto paint = [&](Memory& m, uint32_t seed) {
    for (int y = 0; y < m.h; ++y) {
      for (int x = 0; x < m.w; ++x) {
        seed = seed * 1664525u + 1013904223u;
        // Half the pixels with a spare or alpha byte of 0, the others with a random one.
        const uint32_t top = ((seed >> 16) & 1u) != 0 ? (seed & 0xFFu) << 24 : 0u;
        m.SetPixel(x, y, kColours[(seed >> 28) % 3] | top);
      }
    }
  };
  int failures = 0;
  for (int32_t df : {kX8, kA8}) {
    for (const Shape& sh : shapes) {
      Memory src(kX8, sh.sw, sh.sh, false, 21), base(df, sh.dw, sh.dh, false, 22);
      paint(src, 5);
      paint(base, 6);
      for (const Effect& e : effects) {
        for (int32_t progress : {64, 300, 512, 700, 768, 1000, 1023}) {
          const uint32_t seed = 900u + static_cast<uint32_t>(progress);
          Memory words = base, pixels = base;
          e.reseed(df, seed);
          ASSERT_TRUE(e.dispatch(effecttest::Describe(words, src, sh.x, sh.y, sh.srcRect, sh.clip, 255, progress)));
          const uint32_t afterWords = e.nextDraw(df);
          g2d::BlitInfo keyed = effecttest::Describe(pixels, src, sh.x, sh.y, sh.srcRect, sh.clip, 255, progress);
          keyed.keyFlag = 1;
          keyed.colorKey = kUnusedKey;
          e.reseed(df, seed);
          ASSERT_TRUE(e.dispatch(keyed));
          const bool same = words.pixels == pixels.pixels && afterWords == e.nextDraw(df);
          if (!same && ++failures <= 10) {
            ADD_FAILURE() << e.name << " at " << progress << ", " << sh.what << ", destination " << df;
          }
        }
      }
    }
  }
  EXPECT_EQ(failures, 0);
}

}  // namespace
