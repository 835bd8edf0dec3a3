// Every effect at its full progress writes exactly what the blitter's constant-alpha blend (its per-pixel
// path) writes for the same rectangle and clip: for all 100 format pairs, in each of the five modes, pixels,
// planes and the guard bytes after every row. The streaks at full progress take each pixel pair's colour
// from the pair's second pixel, so they are held to the blend on a source whose pairs are duplicated.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "graphics/blit/effect/effect_dispatch.h"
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

}  // namespace
