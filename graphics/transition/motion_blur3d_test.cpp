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
  EXPECT_FALSE(blur.IsActive());
  EXPECT_FALSE(blur.IsFading());
  // A start stops what runs; a fade of no frames stops at once.
  blur.Start(80);
  blur.Start(90);
  EXPECT_EQ(blur.GetStrength(), 90);
  blur.FadeOut(0);
  EXPECT_FALSE(blur.IsActive());
  EXPECT_EQ(blur.GetStrength(), 0);
}

}  // namespace
}  // namespace transitiontest
