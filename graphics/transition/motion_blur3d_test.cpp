#include "graphics/transition/motion_blur3d.h"

#include <gtest/gtest.h>

#include "graphics/transition/testing/transition_fixture.h"

namespace transitiontest {
namespace {

using g3d::CMotionBlur3D;

class MotionBlurTest : public TransitionTest {};

TEST_F(MotionBlurTest, RunsOnlyWithRoomForItsTexture) {
  struct Case {
    uint64_t memory;
    bool active;
  };
  for (const Case& c : {Case{0x2800000, false}, Case{0x2800000 + (1u << 20), true}}) {
    g3d::CDirect3D8Manager::GetInstance().Finalize(graphics3dtest::kWindow);
    platform::GetProfile().textureMemoryBytes = c.memory;
    ASSERT_NE(MakeTransitionDevice(), nullptr);
    CMotionBlur3D blur;
    blur.Start(200);
    EXPECT_EQ(blur.IsActive(), c.active) << c.memory;
    EXPECT_EQ(blur.GetStrength(), c.active ? 200 : 0);
  }
}

TEST_F(MotionBlurTest, FadesOutAndStops) {
  platform::GetProfile().textureMemoryBytes = 256u << 20;
  ASSERT_NE(MakeTransitionDevice(), nullptr);
  CMotionBlur3D blur;
  blur.Start(200);
  blur.FadeOut(4);
  EXPECT_TRUE(blur.IsFading());
  std::vector<int> strengths;
  for (int i = 0; i < 4; ++i) {
    blur.Update();
    strengths.push_back(blur.GetStrength());
  }
  EXPECT_EQ(strengths, (std::vector<int>{150, 100, 50, 0}));
  EXPECT_FALSE(blur.IsActive());  // the texture went back to the pool
  EXPECT_FALSE(blur.IsFading());
  // A start stops what runs; a fade of no frames stops at once.
  blur.Start(80);
  blur.Start(90);
  EXPECT_EQ(blur.GetStrength(), 90);
  blur.FadeOut(0);
  EXPECT_FALSE(blur.IsActive());
  EXPECT_EQ(blur.GetStrength(), 0);
}

TEST_F(MotionBlurTest, LaysTheKeptPictureOverEachFrame) {
  platform::GetProfile().textureMemoryBytes = 256u << 20;
  g3d::CD3DDevice* device = MakeTransitionDevice();
  ASSERT_NE(device, nullptr);
  platform::RecordingDevice* recorder = Record(device);
  struct Case {
    int strength;
    std::vector<DWORD> overlays;  // the colours of the overlay draws of a frame after the first
  };
  const Case cases[] = {{127, {0x7FFFFFFF}},
                        {128, {0x40FFFFFF, 0x40FFFFFF, 0x40FFFFFF}},
                        {255, {0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF}}};
  for (const Case& c : cases) {
    CMotionBlur3D blur;
    blur.Start(c.strength);
    ASSERT_TRUE(blur.IsActive());
    // The first frame only keeps the picture.
    recorder->ClearCalls();
    EXPECT_TRUE(blur.Draw());
    EXPECT_TRUE(Quads(recorder).empty()) << c.strength;
    recorder->ClearCalls();
    EXPECT_TRUE(blur.Draw());
    std::vector<DWORD> colours;
    for (const DrawnQuad& q : Quads(recorder)) colours.push_back(q.color);
    EXPECT_EQ(colours, c.overlays) << c.strength;
  }
  // What it keeps is what was on the screen: a red frame shows through at the blur's strength.
  CMotionBlur3D blur;
  blur.Start(127);
  device->ClearTarget(0xFFFF0000);
  blur.Draw();
  device->ClearTarget(0xFF000000);
  ASSERT_TRUE(device->BeginScene());
  blur.Draw();
  ASSERT_TRUE(device->EndScene());
  const uint32_t pixel = Screen(device)[300 * 800 + 400];
  EXPECT_NEAR(static_cast<int>(pixel >> 16), 127, 2);
  EXPECT_EQ(pixel & 0xFFFF, 0u);
  // Around a device reset it gives its texture up and takes a fresh one whose first frame only keeps.
  blur.ReleaseResource();
  EXPECT_FALSE(blur.IsActive());
  blur.RestoreResource();
  EXPECT_TRUE(blur.IsActive());
  EXPECT_EQ(blur.GetStrength(), 127);
  recorder->ClearCalls();
  blur.Draw();
  EXPECT_TRUE(Quads(recorder).empty());
}

}  // namespace
}  // namespace transitiontest
