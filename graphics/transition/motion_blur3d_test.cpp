// The screen motion blur on the software device: what it lays over each frame at each strength, the first
// frame after a start, the fade to nothing, the memory it needs and a device reset while it runs.

#include "graphics/transition/motion_blur3d.h"

#include <gtest/gtest.h>

#include "base/testing/log_capture.h"
#include "graphics/graphics3d/d3d_pool_texture.h"
#include "graphics/graphics3d/d3d_texture_pool.h"
#include "graphics/transition/testing/transition_fixture.h"

namespace transitiontest {
namespace {

using namespace g3d;

class MotionBlurTest : public TransitionTest {
 protected:
  // The colours of the textured quads drawn since the calls were cleared.
  static std::vector<DWORD> Overlays(platform::RecordingDevice* recorder) {
    std::vector<DWORD> colours;
    for (const DrawnQuad& q : Quads(recorder)) colours.push_back(q.color);
    return colours;
  }
};

TEST_F(MotionBlurTest, OverlaysPerStrengthAndTheFirstFrameOnlyCopies) {
  CD3DDevice* device = MakeTransitionDevice();
  ASSERT_NE(device, nullptr);
  auto* recorder = Record(device);
  struct Case {
    int strength;
    std::vector<DWORD> overlays;
  } cases[] = {
      {0, {0x00FFFFFF}},
      {127, {0x7FFFFFFF}},
      {128, {0x40FFFFFF, 0x40FFFFFF, 0x40FFFFFF}},
      {255, {0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF}},
  };
  for (const Case& c : cases) {
    CMotionBlur3D blur;
    blur.Start(c.strength);
    ASSERT_TRUE(blur.IsActive());
    recorder->ClearCalls();
    EXPECT_TRUE(blur.Draw());
    EXPECT_TRUE(Overlays(recorder).empty()) << c.strength;
    EXPECT_EQ(Count(recorder, "CopyRects("), 1) << c.strength;
    recorder->ClearCalls();
    EXPECT_TRUE(blur.Draw());
    EXPECT_EQ(Overlays(recorder), c.overlays) << c.strength;
    EXPECT_EQ(Count(recorder, "CopyRects("), 1) << c.strength;
  }
}

TEST_F(MotionBlurTest, TheKeptPictureTrailsOverTheNextFrame) {
  CD3DDevice* device = MakeTransitionDevice();
  ASSERT_NE(device, nullptr);
  CMotionBlur3D blur;
  blur.Start(100);
  device->ClearTarget(0xFFFFFFFF);
  blur.Draw();
  device->ClearTarget(0xFF000000);
  blur.Draw();
  // White at alpha 100 over black, then that picture kept for the next frame.
  const uint32_t p = Screen(device)[300 * kScreenWidth + 400];
  EXPECT_NEAR(static_cast<int>(p & 0xFF), 100, 1);
  device->ClearTarget(0xFF000000);
  blur.Draw();
  EXPECT_NEAR(static_cast<int>(Screen(device)[0] & 0xFF), 100 * 100 / 255, 1);
}

TEST_F(MotionBlurTest, FadingFromTwoHundredOverThirtyFramesEndsStoppedWithTheTextureBackInThePool) {
  CD3DDevice* device = MakeTransitionDevice();
  ASSERT_NE(device, nullptr);
  CMotionBlur3D blur;
  blur.Start(200);
  CD3DPoolTexture* texture = blur.GetTexture();
  ASSERT_NE(texture, nullptr);
  blur.FadeOut(30);
  EXPECT_TRUE(blur.IsFading());
  int last = 200;
  for (int i = 1; i <= 30; ++i) {
    blur.Update();
    const int s = blur.GetStrength();
    // Linear: each step takes 200 / 30 off, give or take the rounding of the counter.
    EXPECT_NEAR(s, 200 - 200 * i / 30, 1) << i;
    EXPECT_LE(s, last) << i;
    last = s;
    EXPECT_EQ(blur.IsActive(), i < 30) << i;
  }
  EXPECT_EQ(blur.GetStrength(), 0);
  EXPECT_FALSE(blur.IsFading());
  // The kept texture is free again: the next request of its shape gets it.
  CD3DPoolTexture* again = device->CreatePoolTexture(kScreenWidth, kScreenHeight, 103, true);
  EXPECT_EQ(again, texture);
  device->ReleasePoolTexture(again);

  blur.Start(50);
  blur.FadeOut(0);
  EXPECT_FALSE(blur.IsActive());
  EXPECT_EQ(blur.GetStrength(), 0);
}

TEST_F(MotionBlurTest, ExactlyFortyMebibytesNeverStarts) {
  for (auto [memory, runs] : {std::pair{uint64_t{0x2800000}, false}, {uint64_t{0x2800001}, true}}) {
    platform::GetProfile().textureMemoryBytes = memory;
    CD3DDevice* device = MakeTransitionDevice();
    ASSERT_NE(device, nullptr);
    enginetest::LogCapture log;
    CMotionBlur3D blur;
    blur.Start(128);
    EXPECT_EQ(blur.IsActive(), runs) << memory;
    EXPECT_TRUE(log.Lines().empty());
    CDirect3D8Manager::GetInstance().Finalize(graphics3dtest::kWindow);
  }
}

TEST_F(MotionBlurTest, AResetInTheMiddleKeepsStrengthAndFadeAndStartsAFreshFirstFrame) {
  CD3DDevice* device = MakeTransitionDevice();
  ASSERT_NE(device, nullptr);
  CMotionBlur3D blur;
  blur.Start(180);
  blur.Draw();
  blur.Draw();
  blur.FadeOut(10);
  blur.Update();
  const int strength = blur.GetStrength();
  // Direct3D refuses the reset while a default-pool texture lives: the blur must give its texture up.
  ASSERT_TRUE(device->RestoreDevice());
  ASSERT_TRUE(blur.IsActive());
  EXPECT_TRUE(blur.GetTexture()->IsValid());
  EXPECT_TRUE(blur.IsFirstFrame());
  EXPECT_EQ(blur.GetStrength(), strength);
  EXPECT_TRUE(blur.IsFading());
  auto* recorder = Record(device);
  blur.Draw();
  EXPECT_TRUE(Quads(recorder).empty());
  recorder->ClearCalls();
  blur.Draw();
  EXPECT_EQ(Quads(recorder).size(), 3u);
  for (int i = 0; i < 9; ++i) blur.Update();
  EXPECT_FALSE(blur.IsActive());
}

TEST_F(MotionBlurTest, WithoutAPoolTextureItSaysSoAndDrawsNothing) {
  CD3DDevice* device = MakeTransitionDevice();
  ASSERT_NE(device, nullptr);
  device->GetTexturePool()->SetPoolSize(0);
  enginetest::LogCapture log;
  CMotionBlur3D blur;
  blur.Start(90);
  EXPECT_FALSE(blur.IsActive());
  EXPECT_EQ(log.Count("CMotionBlur3D::_Create() レンダリングテクスチャ作成失敗"), 1u);
  // The start still took the strength; without a texture the draw leaves the frame alone.
  EXPECT_EQ(blur.GetStrength(), 90);
  auto* recorder = Record(device);
  EXPECT_TRUE(blur.Draw());
  EXPECT_TRUE(recorder->Calls().empty());
}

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
