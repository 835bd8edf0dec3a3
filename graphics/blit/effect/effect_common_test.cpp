// What every effect kernel shares: null pixel memory is refused, a transfer that clipping empties succeeds
// without a write or a draw, and alpha and progress outside their ranges count as the nearer bound.
#include <gtest/gtest.h>

#include "base/math/random.h"
#include "graphics/blit/effect/effect_dispatch.h"
#include "graphics/blit/effect/effect_random.h"
#include "graphics/blit/effect/testing/effect_test_support.h"

namespace g2d = VuskGameSDK4th::Base::Graphics::Graphics2D;
using effecttest::Memory;
using VuskGameSDK4th::Base::Math::CRandom;

namespace {

constexpr int32_t kD = g2d::kFormatA8R8G8B8, kS = g2d::kFormatR5G6B5;

struct Family {
  const char* name;
  bool (*dispatch)(g2d::BlitInfo);
  void (*reseed)(uint32_t);  // null for the dithers, which draw nothing
  uint32_t (*next)();
};

template <class F>
Family Random(const char* name, bool (*dispatch)(g2d::BlitInfo)) {
  using R = g2d::EffectRandom<F, kD, kS>;
  return {name, dispatch, [](uint32_t s) { R::Acquire().Seed(s); }, [] { return R::Acquire().Next(); }};
}

const Family kFamilies[] = {
    {"ordered", g2d::DitherOrderedDispatch, nullptr, nullptr},
    {"spiral", g2d::DitherSpiralDispatch, nullptr, nullptr},
    Random<g2d::DissolveBlocksFamily>("dissolve", g2d::DissolveBlocksDispatch),
    Random<g2d::StreakNoiseHFamily>("streak h", g2d::StreakNoiseHDispatch),
    Random<g2d::StreakNoiseVFamily>("streak v", g2d::StreakNoiseVDispatch),
};

TEST(EffectKernels, NullMemoryIsRefusedAndEmptyClippingWritesNothing) {
  struct Case {
    const char* what;
    bool result;
    void (*spoil)(g2d::BlitInfo&);
  };
  const Case cases[] = {
      {"null destination", false, [](g2d::BlitInfo& i) { i.dstBits = nullptr; }},
      {"null source, clipped away too", false,
       [](g2d::BlitInfo& i) {
         i.srcBits = nullptr;
         i.x = 100;
       }},
      {"point right of the clip", true, [](g2d::BlitInfo& i) { i.x = 8; }},
      {"point below the destination", true, [](g2d::BlitInfo& i) { i.y = 8; }},
      {"rectangle outside the source", true, [](g2d::BlitInfo& i) { i.srcRect = {8, 0, 12, 4}; }},
      {"inverted source rectangle", true, [](g2d::BlitInfo& i) { i.srcRect = {4, 0, 0, 4}; }},
      {"empty clip", true, [](g2d::BlitInfo& i) { i.clipRect = {2, 0, 2, 8}; }},
      {"destination width 0", true, [](g2d::BlitInfo& i) { i.dstWidth = 0; }},
      {"source height 0", true, [](g2d::BlitInfo& i) { i.srcHeight = 0; }},
  };
  for (const Family& f : kFamilies) {
    if (f.reseed) f.reseed(31);
    for (const Case& c : cases) {
      Memory dst(kD, 8, 8, true, 1), src(kS, 6, 6, true, 2);
      const Memory before = dst;
      g2d::BlitInfo info = effecttest::Describe(dst, src, 0, 0, {0, 0, 4, 4}, {0, 0, 8, 8}, 255, 600);
      c.spoil(info);
      EXPECT_EQ(f.dispatch(info), c.result) << f.name << ": " << c.what;
      EXPECT_EQ(dst.pixels, before.pixels) << f.name << ": " << c.what;
      EXPECT_EQ(dst.plane, before.plane) << f.name << ": " << c.what;
    }
    if (f.next) {
      CRandom twin;
      twin.Seed(31);
      EXPECT_EQ(f.next(), twin.Next()) << f.name << ": no call drew";
    }
  }
}

TEST(EffectKernels, AlphaAndProgressOutOfRangeCountAsTheNearerBound) {
  struct Case {
    int32_t alpha, progress, sameAlpha, sameProgress;
  };
  const Case cases[] = {{300, 5000, 255, 1024}, {1000, -7, 255, 0}, {200, 1100, 200, 1024}, {128, -1, 128, 0}};
  for (const Family& f : kFamilies) {
    for (const Case& c : cases) {
      Memory src(kS, 9, 9, false, 3), dst(kD, 11, 11, false, 4);
      Memory same = dst;
      const RECT rect{0, 0, 9, 9}, clip{0, 0, 11, 11};
      if (f.reseed) f.reseed(5);
      ASSERT_TRUE(f.dispatch(effecttest::Describe(dst, src, 1, 1, rect, clip, c.alpha, c.progress)));
      if (f.reseed) f.reseed(5);
      ASSERT_TRUE(f.dispatch(effecttest::Describe(same, src, 1, 1, rect, clip, c.sameAlpha, c.sameProgress)));
      EXPECT_EQ(dst.pixels, same.pixels) << f.name << " alpha " << c.alpha << " progress " << c.progress;
    }
    // Alpha below 0 is alpha 0: with no plane nothing changes, at any progress.
    Memory src(kS, 9, 9, false, 3), dst(kD, 11, 11, false, 4);
    const Memory before = dst;
    ASSERT_TRUE(f.dispatch(effecttest::Describe(dst, src, 1, 1, {0, 0, 9, 9}, {0, 0, 11, 11}, -5, 1024)));
    EXPECT_EQ(dst.pixels, before.pixels) << f.name;
  }
}

TEST(EffectDispatch, FormatsOutsideTheTenAreRefusedOnEitherSide) {
  for (const Family& f : kFamilies) {
    for (int32_t bad : {28, 19, 31, 103, 0}) {
      Memory dst(kD, 4, 4, false, 1), src(kS, 4, 4, false, 2);
      const Memory before = dst;
      g2d::BlitInfo info = effecttest::Describe(dst, src, 0, 0, {0, 0, 4, 4}, {0, 0, 4, 4}, 255, 1024);
      info.dstFormat = bad;
      EXPECT_FALSE(f.dispatch(info)) << f.name << " destination " << bad;
      info.dstFormat = kD;
      info.srcFormat = bad;
      EXPECT_FALSE(f.dispatch(info)) << f.name << " source " << bad;
      EXPECT_EQ(dst.pixels, before.pixels);
    }
  }
}

}  // namespace
