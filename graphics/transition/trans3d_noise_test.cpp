// The dither and noise transitions: the noise strength and the rows of the noise texture, which effect
// transfer each transition runs with which progress, and the shader path drawn on the software device.

#include "graphics/transition/trans3d_noise.h"

#include <gtest/gtest.h>

#include <cstring>
#include <utility>

#include "graphics/graphics3d/texture_single_in_d3d_wrapper_non_owner.h"
#include "graphics/transition/testing/trans_hooks.h"
#include "graphics/transition/testing/transition_fixture.h"
#include "graphics/transition/trans3d_factory.h"

namespace transitiontest {
namespace {

using namespace g3d;

TEST(NoiseStrength, RisesOverTheOldSceneAndFallsOverTheNew) {
  struct Case {
    int progress, first, second;
  } cases[] = {{1, 0, 0}, {4, 0, 0}, {5, 1, 0}, {256, 63, 50}, {511, 126, 99}, {512, 127, 100}, {768, 64, 50},
               {1022, 1, 1}};
  for (const Case& c : cases) {
    EXPECT_EQ(ZyamiStrength(false, c.progress), c.first) << c.progress;
    EXPECT_EQ(ZyamiStrength(true, c.progress), c.second) << c.progress;
  }
}

// The offsets of 256 noise rows (k of each pixel) and a check of every pixel's fixed channels.
std::vector<std::vector<int>> NoiseRows(uint32_t seed, int strength, bool vertical, int width) {
  VuskGameSDK4th::Base::Math::CRandom random;
  random.Seed(seed);
  std::vector<uint32_t> bits(static_cast<size_t>(width + 3) * 256, 0xDEADBEEF);
  FillZyamiNoise(random, strength, vertical, reinterpret_cast<uint8_t*>(bits.data()), (width + 3) * 4, width);
  std::vector<std::vector<int>> rows(256);
  for (int y = 0; y < 256; ++y) {
    for (int x = 0; x < width; ++x) {
      const uint32_t p = bits[static_cast<size_t>(y) * (width + 3) + x];
      const int shift = vertical ? 8 : 16;
      EXPECT_EQ(p & ~(0xFFu << shift), vertical ? 0x80800080u : 0x80008080u) << x << "," << y;
      rows[y].push_back(static_cast<int>((p >> shift) & 0xFF) - 128);
    }
    // Nothing written past the row.
    EXPECT_EQ(bits[static_cast<size_t>(y) * (width + 3) + width], 0xDEADBEEFu);
  }
  return rows;
}

TEST(NoiseRows, EveryRowFullOfSymmetricRunsWithinTheStrength) {
  for (bool vertical : {false, true}) {
    const int strength = 60;
    const auto rows = NoiseRows(77, strength, vertical, 301);
    int runs = 0;
    for (const auto& row : rows) {
      // While the row's skip count runs only the zero runs are written; from the first other offset on
      // the runs follow one another.
      size_t from = 0;
      while (from < row.size() && row[from] == 0) ++from;
      for (size_t x = 0; x < row.size(); ++x) {
        ASSERT_LE(std::abs(row[x]), strength - 1) << vertical;
        // Inside a run each offset is one less than the one before; a run ends at -j and the next begins
        // at its own j.
        if (x >= from && x + 1 < row.size() && row[x + 1] != row[x] - 1) {
          ASSERT_LE(row[x], 0) << vertical << " at " << x;
          ASSERT_GE(row[x + 1], 0) << vertical << " at " << x;
          ++runs;
          // The vertical member's runs are at least half the strength long on either side.
          if (vertical) {
            ASSERT_GE(row[x + 1], strength / 2);
          }
        }
      }
    }
    EXPECT_GT(runs, 256) << vertical;
    // The same seed gives the same rows; another seed others.
    EXPECT_EQ(NoiseRows(77, strength, vertical, 301), rows);
    EXPECT_NE(NoiseRows(78, strength, vertical, 301), rows);
  }
  // No strength, no offset: every pixel 0x80808080.
  for (const auto& row : NoiseRows(5, 0, false, 64))
    for (int k : row) ASSERT_EQ(k, 0);
}

std::vector<std::pair<TransEffectBlit, int32_t>>& Watched() {
  static std::vector<std::pair<TransEffectBlit, int32_t>> watched;
  return watched;
}

class NoiseTransitionTest : public TransitionTest {
 protected:
  void SetUp() override {
    TransitionTest::SetUp();
    Watched().clear();
    SetTransEffectWatcherForTesting([](TransEffectBlit e, int32_t p) { Watched().push_back({e, p}); });
  }
  void TearDown() override {
    SetTransEffectWatcherForTesting(nullptr);
    TransitionTest::TearDown();
  }
};

TEST_F(NoiseTransitionTest, FallBackEntriesRunWithTheirEffectProgress) {
  // Pixel shader 1.3: the noise transitions take the streak transfers.
  platform::GetProfile().pixelShaderVersion = 0x103;
  CD3DDevice* device = MakeTransitionDevice();
  ASSERT_NE(device, nullptr);
  CTextureSingleInD3DWrapperNonOwner oldScene, newScene;
  oldScene.Attach(SceneTexture(device, 0xFF204080));
  newScene.Attach(SceneTexture(device, 0xFFE0C0A0));
  CTrans3DBit1 bit1;
  CTrans3DBit2 bit2;
  CTrans3DBit3 bit3;
  CTrans3DZyamiZyami1 noise1;
  CTrans3DZyamiZyami2 noise2;
  using E = TransEffectBlit;
  struct Case {
    ITrans3DBase* t;
    int progress;
    E effect;
    int32_t effectProgress;
  } cases[] = {
      {&bit1, 1, E::kDitherOrdered, 1023},   {&bit1, 1022, E::kDitherOrdered, 2},  {&bit2, 300, E::kDitherSpiral, 724},
      {&bit3, 700, E::kDissolveBlocks, 324}, {&noise1, 1, E::kStreakNoiseH, 1024}, {&noise1, 511, E::kStreakNoiseH, 769},
      {&noise1, 512, E::kStreakNoiseH, 768}, {&noise1, 1022, E::kStreakNoiseH, 1023},
      {&noise2, 2, E::kStreakNoiseV, 1023},  {&noise2, 900, E::kStreakNoiseV, 962},
  };
  for (const Case& c : cases) {
    Watched().clear();
    const bool drawn = c.t->GetType() == kTrans3DTypeOld ? c.t->DrawOld(device, &oldScene, c.progress)
                                                         : c.t->DrawBoth(device, &oldScene, &newScene, c.progress);
    EXPECT_TRUE(drawn) << c.progress;
    ASSERT_EQ(Watched().size(), 1u) << c.progress;
    EXPECT_EQ(Watched()[0].first, c.effect) << c.progress;
    EXPECT_EQ(Watched()[0].second, c.effectProgress) << c.progress;
  }
  // The edges run no effect: the old scene plain at 0, nothing (dither) or the new scene plain from 1023.
  Watched().clear();
  EXPECT_TRUE(bit1.DrawOld(device, &oldScene, 0));
  EXPECT_TRUE(bit1.DrawOld(device, &oldScene, 1023));
  EXPECT_TRUE(noise1.DrawBoth(device, &oldScene, &newScene, 1024));
  EXPECT_FALSE(noise1.DrawBoth(device, &oldScene, nullptr, 300));
  EXPECT_TRUE(Watched().empty());
}

TEST_F(NoiseTransitionTest, TheDitheredOldSceneIsOpaqueWhereWrittenAndLetsTheNewSceneThroughElsewhere) {
  CD3DDevice* device = MakeTransitionDevice(320, 240);
  ASSERT_NE(device, nullptr);
  auto picture = [&](void (*scene)(CD3DDevice*)) {
    device->ClearTarget(0xFF000000);
    scene(device);
    return Screen(device);
  };
  const auto oldPicture = picture(DrawOldScene), newPicture = picture(DrawNewScene);
  CTrans3DFactory factory;
  CTransiter3DInner2 transiter;
  transiter.SetFactory(&factory);
  ASSERT_TRUE(transiter.Create(3));
  // Progress 1: the ordered dither lets every old pixel through.
  ASSERT_TRUE(Frame(device, transiter, 1));
  EXPECT_TRUE(Screen(device) == oldPicture);
  // Half way, every pixel is one scene's or the other's, about half of each.
  ASSERT_TRUE(Frame(device, transiter, 512));
  const auto half = Screen(device);
  size_t fromOld = 0, fromNew = 0;
  for (size_t i = 0; i < half.size(); ++i) {
    ASSERT_TRUE(half[i] == oldPicture[i] || half[i] == newPicture[i]) << i;
    fromOld += half[i] == oldPicture[i] && half[i] != newPicture[i];
    fromNew += half[i] == newPicture[i] && half[i] != oldPicture[i];
  }
  EXPECT_GT(fromOld, half.size() / 4);
  EXPECT_GT(fromNew, half.size() / 4);
  transiter.Release();
}

TEST_F(NoiseTransitionTest, ShaderPathDrawsTheSceneThroughTheNoise) {
  CD3DDevice* device = MakeTransitionDevice(320, 240);
  ASSERT_NE(device, nullptr);
  const auto oldPicture = [&] {
    device->ClearTarget(0xFF000000);
    DrawOldScene(device);
    return Screen(device);
  }();
  CTrans3DFactory factory;
  CTransiter3DInner2 transiter;
  transiter.SetFactory(&factory);
  auto* recorder = Record(device);
  for (int32_t id : {54, 55}) {
    ASSERT_TRUE(transiter.Create(id));
    // Strength 0 at progress 2: every offset 0, the old scene as it is.
    recorder->ClearCalls();
    ASSERT_TRUE(Frame(device, transiter, 2));
    EXPECT_TRUE(Watched().empty());
    EXPECT_EQ(Count(recorder, "DrawPrimitive(5, 0, 2)"), 1) << id;
    EXPECT_TRUE(Screen(device) == oldPicture) << id;
    // c0 = 100 / width (member 2: height), c1 the picture's corner in the texture, c3 one texel of it.
    for (const auto& c : recorder->Calls())
      if (c.call.rfind("SetPixelShaderConstant(0,", 0) == 0) {
        float k[4][4];
        ASSERT_EQ(c.data.size(), sizeof(k));
        std::memcpy(k, c.data.data(), sizeof(k));
        EXPECT_FLOAT_EQ(k[0][0], id == 54 ? 100.0f / 320 : 100.0f / 240) << id;
        EXPECT_FLOAT_EQ(k[1][0], 320.0f / 512);
        EXPECT_FLOAT_EQ(k[1][1], 240.0f / 256);
        EXPECT_FLOAT_EQ(k[3][0], 320.0f / 512 / 320);
        EXPECT_EQ(k[2][0], 0.0f);
      }
    // Half way the streaks move the new scene about: neither scene as it is.
    ASSERT_TRUE(Frame(device, transiter, 600));
    const auto streaked = Screen(device);
    EXPECT_FALSE(streaked == oldPicture) << id;
    // The new-scene half of the horizontal member clamps the scene's addressing (U = 13, clamp = 3).
    EXPECT_EQ(Count(recorder, "SetTextureStageState(0, 13, 3)") > 0, id == 54) << id;
    transiter.Release();
  }
}

}  // namespace
}  // namespace transitiontest
