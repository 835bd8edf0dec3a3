#include "graphics/transition/trans3d_factory.h"

#include <gtest/gtest.h>

#include <memory>
#include <typeinfo>

#include "graphics/graphics3d/direct3d8_manager.h"
#include "graphics/graphics3d/texture_single_in_d3d_wrapper_non_owner.h"
#include "graphics/transition/testing/transition_fixture.h"
#include "graphics/transition/bitmap_fade.h"
#include "graphics/transition/gaussian_blur.h"
#include "graphics/transition/trans3d_basic.h"
#include "graphics/transition/trans3d_blind.h"
#include "graphics/transition/trans3d_mosaic.h"
#include "graphics/transition/trans3d_noise.h"
#include "graphics/transition/trans3d_triangle_break.h"
#include "graphics/transition/trans3d_wave.h"
#include "graphics/transition/trans3d_zoom.h"

namespace transitiontest {
namespace {

using namespace g3d;

struct Made {
  const std::type_info* type;
  int32_t transType;
};

template <class T>
Made Is(int32_t type) {
  return {&typeid(T), type};
}

class FactoryTest : public TransitionTest {
 protected:
  // The class and type the factory makes for the id on a device with these figures.
  Made Make(int32_t id) {
    CTrans3DFactory factory;
    std::unique_ptr<ITrans3DBase> t(factory.Create(id));
    if (!t) return {nullptr, -1};
    ITrans3DBase& made = *t;  // typeid of a plain reference: nothing evaluated inside it
    return {&typeid(made), made.GetType()};
  }
  void Device(uint64_t memory, bool tnl) {
    CDirect3D8Manager::GetInstance().Finalize(graphics3dtest::kWindow);
    platform::GetProfile().textureMemoryBytes = memory;
    platform::GetProfile().hardwareTnL = tnl;
    ASSERT_NE(MakeDevice(), nullptr);
  }
};

TEST_F(FactoryTest, EveryIdOfTheTableOnACapableDevice) {
  Device(0x2800001, false);
  const Made expected[] = {
      Is<CTrans3DFlush>(0),          Is<CTrans3DNone>(0),
      Is<CTrans3DFade>(1),           Is<CTrans3DBitmapFade>(1),
      Is<CTrans3DBit1>(1),           Is<CTrans3DBit2>(1),           Is<CTrans3DBit3>(1),
      Is<CTrans3DMosaic1>(3),        Is<CTrans3DMosaicFade1>(3),    Is<CTrans3DMosaic2>(3),
      Is<CTrans3DMosaicFade2>(3),    Is<CTrans3DMosaic3>(3),        Is<CTrans3DMosaicFade3>(3),
      Is<CTrans3DWave1>(1),          Is<CTrans3DWave2>(2),          Is<CTrans3DWave3>(3),
      Is<CTrans3DWave4>(1),          Is<CTrans3DWave5>(2),          Is<CTrans3DWave6>(3),
      Is<CTrans3DZoom1>(2),          Is<CTrans3DZoomFade1>(2),      Is<CTrans3DZoom2>(1),
      Is<CTrans3DZoomFade2>(1),      Is<CTrans3DRotateZoom1>(2),    Is<CTrans3DRotateZoomFade1>(2),
      Is<CTrans3DRotateZoom2>(1),    Is<CTrans3DRotateZoomFade2>(1), Is<CTrans3DRotateZoom3>(2),
      Is<CTrans3DRotateZoomFade3>(2), Is<CTrans3DRotateZoom4>(1),   Is<CTrans3DRotateZoomFade4>(1),
      Is<CTrans3DTriangleBreak1>(1), Is<CTrans3DTriangleBreakFade1>(1), Is<CTrans3DTriangleBreak2>(2),
      Is<CTrans3DTriangleBreakFade2>(2), Is<CTrans3DTriangleBreak3>(1), Is<CTrans3DTriangleBreakFade3>(1),
      Is<CTrans3DTriangleBreak4>(2), Is<CTrans3DTriangleBreakFade4>(2),
      Is<CTrans3DBlur1>(3),          Is<CTrans3DBlur2>(3),          Is<CTrans3DBlur3>(3),
      Is<CTrans3DBlind1>(2),         Is<CTrans3DBlindFade1>(2),     Is<CTrans3DBlind2>(2),
      Is<CTrans3DBlindFade2>(2),     Is<CTrans3DBlind3>(2),         Is<CTrans3DBlindFade3>(2),
      Is<CTrans3DBlind4>(2),         Is<CTrans3DBlindFade4>(2),     Is<CTrans3DBlind5>(2),
      Is<CTrans3DBlindFade5>(2),     Is<CTrans3DBlind6>(2),         Is<CTrans3DBlindFade6>(2),
      Is<CTrans3DZoom3>(3),
      Is<CTrans3DZyamiZyami1>(3),    Is<CTrans3DZyamiZyami2>(3),
  };
  static_assert(sizeof(expected) / sizeof(expected[0]) == 57);
  for (int32_t id = -1; id <= 55; ++id) {
    const Made made = Make(id);
    const Made& want = expected[id + 1];
    ASSERT_NE(made.type, nullptr) << id;
    EXPECT_TRUE(*made.type == *want.type) << "id " << id << ": " << made.type->name();
    EXPECT_EQ(made.transType, want.transType) << "id " << id;
  }
  for (int32_t id : {-2, 56, 1000, INT32_MIN, INT32_MAX}) {
    EXPECT_TRUE(*Make(id).type == typeid(CTrans3DNone)) << id;
    EXPECT_EQ(Make(id).transType, 0) << id;
  }
}

TEST_F(FactoryTest, TheMosaicFallsBackToTheFadeOnlyWithoutMemoryAndWithoutHardwareTnL) {
  struct Case {
    uint64_t memory;
    bool tnl;
    bool mosaic;
  };
  // Exactly 40 MiB is not enough; the transform-and-lighting flag is asked only when the memory test fails.
  const Case cases[] = {
      {0x2800000, false, false}, {0x2800000, true, true}, {0x2800001, false, true}, {0x2800001, true, true},
      {0, false, false},
  };
  for (const Case& c : cases) {
    Device(c.memory, c.tnl);
    for (int32_t id = 6; id <= 11; ++id) {
      const Made made = Make(id);
      EXPECT_EQ(*made.type == typeid(CTrans3DFade), !c.mosaic) << "id " << id << " memory " << c.memory;
      EXPECT_EQ(made.transType, c.mosaic ? 3 : 1) << id;
    }
    // The ids without conditions never fall back.
    EXPECT_TRUE(*Make(12).type == typeid(CTrans3DWave1));
    EXPECT_TRUE(*Make(53).type == typeid(CTrans3DZoom3));
  }
}

TEST_F(FactoryTest, WithoutADirect3DObjectTheConditionalIdsFadeAndTheOthersAreMade) {
  // No device was made for the window: nothing to ask, so both tests fail.
  EXPECT_TRUE(*Make(6).type == typeid(CTrans3DFade));
  EXPECT_TRUE(*Make(13).type == typeid(CTrans3DWave2));
  EXPECT_TRUE(*Make(-1).type == typeid(CTrans3DFlush));
}

TEST_F(FactoryTest, ScriptNamesRoundTripAndUnknownNamesAreRefused) {
  EXPECT_STREQ(GetTransScriptName(-1), "Trans_Flush");
  EXPECT_STREQ(GetTransScriptName(0), "Trans_None");
  EXPECT_STREQ(GetTransScriptName(22), "Trans_RotateZoom1");
  EXPECT_STREQ(GetTransScriptName(53), "Trans_Zoom3");
  EXPECT_STREQ(GetTransScriptName(55), "Trans_ZyamiZyami2");
  EXPECT_EQ(GetTransScriptName(-2), nullptr);
  EXPECT_EQ(GetTransScriptName(56), nullptr);
  for (int32_t id = -1; id <= 55; ++id) {
    int32_t found = 999;
    ASSERT_TRUE(FindTransId(GetTransScriptName(id), &found)) << id;
    EXPECT_EQ(found, id);
  }
  int32_t untouched = 7;
  EXPECT_FALSE(FindTransId("Trans_fade", &untouched));
  EXPECT_FALSE(FindTransId("Trans_Fade ", &untouched));
  EXPECT_FALSE(FindTransId(nullptr, &untouched));
  EXPECT_EQ(untouched, 7);
}

TEST_F(FactoryTest, ReleasingNullDoesNothing) {
  CTrans3DFactory factory;
  factory.Release(nullptr);
  factory.Release(factory.Create(1));
}

// ---- the three simple transitions -----------------------------------------------------------------------

TEST_F(FactoryTest, FadeDrawsTheOldSceneWithFallingAlphaAndNothingFrom1023) {
  CD3DDevice* device = MakeTransitionDevice();
  ASSERT_NE(device, nullptr);
  CTextureSingleInD3DWrapperNonOwner old;
  old.Attach(SceneTexture(device, 0xFF336699));
  CTrans3DFade fade;
  platform::RecordingDevice* recorder = Record(device);
  struct Case {
    int progress;
    bool draws;
    DWORD color;
  };
  const Case cases[] = {{-5, true, 0xFFFFFFFF},  {0, true, 0xFFFFFFFF},   {1, true, 0xFFFFFFFF},
                        {3, true, 0xFFFFFFFF},   {4, true, 0xFEFFFFFF},   {512, true, 0x7FFFFFFF},
                        {1022, true, 0x00FFFFFF}, {1023, false, 0},       {1024, false, 0}};
  for (const Case& c : cases) {
    recorder->ClearCalls();
    EXPECT_TRUE(fade.DrawOld(device, &old, c.progress)) << c.progress;
    const auto quads = Quads(recorder);
    ASSERT_EQ(quads.size(), c.draws ? 1u : 0u) << c.progress;
    if (!c.draws) continue;
    EXPECT_EQ(quads[0].color, c.color) << c.progress;
    EXPECT_FLOAT_EQ(quads[0].left, 0);
    EXPECT_FLOAT_EQ(quads[0].right, 800);
    EXPECT_FLOAT_EQ(quads[0].bottom, 600);
  }
  // A missing device or scene draws nothing and fails.
  recorder->ClearCalls();
  EXPECT_FALSE(fade.DrawOld(nullptr, &old, 100));
  EXPECT_FALSE(fade.DrawOld(device, nullptr, 100));
  EXPECT_FALSE(fade.DrawOld(device, nullptr, 0));
  EXPECT_TRUE(Quads(recorder).empty());
  // The base versions of the other operations refuse.
  EXPECT_FALSE(fade.DrawNew(device, &old, 100));
  EXPECT_FALSE(fade.Draw(device, 100));
}

TEST_F(FactoryTest, FlushClearsToItsColourAndTheCutDrawsNothing) {
  CD3DDevice* device = MakeTransitionDevice();
  ASSERT_NE(device, nullptr);
  platform::RecordingDevice* recorder = Record(device);
  CTrans3DFlush flush;
  CTrans3DNone none;
  EXPECT_EQ(GetTransFlushColor(), 0xFFFFFFFFu);
  EXPECT_TRUE(flush.Draw(device, 0));
  SetTransFlushColor(0xFF102030);
  EXPECT_TRUE(flush.Draw(device, 700));
  SetTransFlushColor(0xFFFFFFFF);
  EXPECT_FALSE(flush.Draw(nullptr, 10));
  EXPECT_TRUE(none.Draw(nullptr, 10));
  EXPECT_TRUE(none.Draw(device, 1024));
  std::vector<std::string> clears;
  for (const auto& c : recorder->Calls())
    if (c.call.rfind("Clear(", 0) == 0) clears.push_back(c.call);
  ASSERT_EQ(clears.size(), 2u);
  EXPECT_NE(clears[0].find(std::to_string(0xFFFFFFFFu)), std::string::npos) << clears[0];
  EXPECT_NE(clears[1].find(std::to_string(0xFF102030u)), std::string::npos) << clears[1];
  EXPECT_EQ(Count(recorder, "DrawPrimitiveUP"), 0);
}

}  // namespace
}  // namespace transitiontest
