#include "graphics/graphics3d/direct3d_draw_frame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

#include "graphics/graphics3d/d3d_surface.h"
#include "graphics/graphics3d/d3d_texture.h"
#include "graphics/graphics3d/debug_string_layer3d.h"
#include "graphics/graphics3d/testing/graphics3d_fixture.h"
#include "platform/testing/hooks.h"
#include "platform/win_input.h"
#include "platform/win_time.h"

namespace graphics3dtest {
namespace {

class DrawFrameTest : public Graphics3DTest {
 protected:
  void TearDown() override {
    platform::ResetInputForTesting();
    Graphics3DTest::TearDown();
  }
  uint32_t Screen(g3d::CD3DDevice* device, int x, int y) {
    g3d::CD3DSurface back;
    if (!back.Attach(device->GetBackBuffer())) return 0xDEADBEEF;
    return back.GetPixel(x, y) & 0xFFFFFF;
  }
};

TEST_F(DrawFrameTest, WithoutAWindowEveryOperationReportsFalse) {
  g3d::AppWindowLink link;
  link.getHWnd = [] { return static_cast<HWND>(nullptr); };
  g3d::SetAppWindowLink(link);
  g3d::CDirect3DDrawFrame frame;
  EXPECT_EQ(frame.GetDevice(), nullptr);
  EXPECT_FALSE(frame.Clear(0));
  EXPECT_FALSE(frame.BeginScene());
  EXPECT_FALSE(frame.EndScene());
  EXPECT_FALSE(frame.Present());
  EXPECT_FALSE(frame.PresentRect({0, 0, 10, 10}));
  EXPECT_FALSE(frame.IsDeviceLost());
  EXPECT_FALSE(frame.RestoreDevice());
}

TEST_F(DrawFrameTest, DrawsAFrameAndGivesTheWindowsObjectBack) {
  {
    g3d::CDirect3DDrawFrame frame;
    g3d::CD3DDevice* device = frame.GetDevice();
    ASSERT_NE(device, nullptr);
    EXPECT_FALSE(frame.Clear(0xFF336699));  // no depth buffer: the second clear fails ...
    EXPECT_EQ(Screen(device, 5, 5), 0x336699u);  // ... after the first has cleared the picture
    EXPECT_TRUE(frame.BeginScene());
    EXPECT_TRUE(frame.EndScene());
    EXPECT_TRUE(frame.Present());
    EXPECT_TRUE(frame.PresentRect({0, 0, 100, 100}));
    // A second frame of the same window is refused its own object and leaves the first one alone.
    { g3d::CDirect3DDrawFrame second; EXPECT_EQ(second.GetDevice(), nullptr); }
    EXPECT_EQ(frame.GetDevice(), device);
  }
  EXPECT_EQ(g3d::CDirect3D8Manager::GetInstance().Get(kWindow), nullptr);
}

TEST_F(DrawFrameTest, ALossFoundByPresentOrBeginSceneIsRestoredAtOnce) {
  g3d::CDirect3DDrawFrame frame;
  ASSERT_NE(frame.GetDevice(), nullptr);
  g3d::CD3DTexture texture;  // a resource the restore must rebuild
  ASSERT_TRUE(texture.Create(8, 8, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, false));

  // Lost and not yet resettable: the frame's calls fail, the restore attempt too.
  platform::ForceCooperativeLevel(D3DERR_DEVICELOST);
  EXPECT_FALSE(frame.Present());
  EXPECT_TRUE(frame.IsDeviceLost());
  EXPECT_FALSE(frame.BeginScene());
  EXPECT_EQ(frame.GetRecoveryCount(), 0u);
  // Resettable: the next failing call restores, and the frame after it draws again.
  platform::ForceCooperativeLevel(D3DERR_DEVICENOTRESET);
  EXPECT_FALSE(frame.BeginScene());
  EXPECT_FALSE(frame.IsDeviceLost());
  EXPECT_TRUE(texture.IsValid());
  EXPECT_EQ(frame.GetRecoveryCount(), 1u);
  EXPECT_TRUE(frame.BeginScene());
  EXPECT_TRUE(frame.EndScene());
  EXPECT_TRUE(frame.Present());
  // A restore the caller asks for itself is its own to follow up: it is not counted.
  platform::ForceCooperativeLevel(D3DERR_DEVICENOTRESET);
  EXPECT_TRUE(frame.RestoreDevice());
  EXPECT_EQ(frame.GetRecoveryCount(), 1u);
}

class OverlayTest : public DrawFrameTest {
 protected:
  // The draws of one Draw call, as (x, y) of each quad's first vertex -> the texture drawn there.
  std::map<std::pair<float, float>, const void*> DrawOnce(g3d::CDebugStringLayer3D& layer,
                                                         platform::RecordingDevice* recorder, DWORD* colour) {
    recorder->ClearCalls();
    layer.Draw();
    std::map<std::pair<float, float>, const void*> at;
    for (const auto& d : recorder->Drawn()) {
      at[{d.x, d.y}] = d.texture;
      *colour = d.diffuse;
    }
    return at;
  }
  void Hold(BYTE vk, bool down) { platform::InjectKey(nullptr, vk, down); }
};

TEST_F(OverlayTest, LabelsAndDigitsLandAtTheirPlacesInTheOverlaysColour) {
  g3d::CD3DDevice* device = MakeDevice();
  ASSERT_NE(device, nullptr);
  g3d::CDebugStringLayer3D layer;
  platform::RecordingDevice* recorder = Record(device);
  DWORD colour = 0;
  // Within 16 calls the values are computed once: FPS 1000 from the all-zero ring, so "1000".
  for (int i = 0; i < 16; ++i) DrawOnce(layer, recorder, &colour);
  ASSERT_EQ(layer.GetValue(0), 1000);
  const auto at = DrawOnce(layer, recorder, &colour);
  EXPECT_EQ(colour, 0x00FFFFFFu);  // invisible until a key shows it

  // Quads are moved by half a pixel: a label at (10, 10 + 20 r) starts at (9.5, 9.5 + 20 r).
  for (int row = 0; row < 14; ++row) EXPECT_TRUE(at.count({9.5f, 9.5f + 20 * row})) << row;
  for (int row = 14; row < 20; ++row) EXPECT_FALSE(at.count({9.5f, 9.5f + 20 * row})) << row;
  // "1000" at x = 186, 196, 206, 216: one texture for "1", another for each "0".
  const void* one = at.at({185.5f, 9.5f});
  const void* zero = at.at({195.5f, 9.5f});
  EXPECT_NE(one, zero);
  EXPECT_EQ(at.at({205.5f, 9.5f}), zero);
  EXPECT_EQ(at.at({215.5f, 9.5f}), zero);
  EXPECT_FALSE(at.count({225.5f, 9.5f}));
  // A value of 0 is one digit "0" (the GDI object count).
  EXPECT_EQ(layer.GetValue(11), 0);
  EXPECT_EQ(at.at({185.5f, 9.5f + 20 * 11}), zero);
  EXPECT_FALSE(at.count({195.5f, 9.5f + 20 * 11}));
}

TEST_F(OverlayTest, KeysSetTheAlphaEveryCallTheLastOfF6F7F8Winning) {
  g3d::CD3DDevice* device = MakeDevice();
  ASSERT_NE(device, nullptr);
  g3d::CDebugStringLayer3D layer;
  platform::RecordingDevice* recorder = Record(device);
  DWORD colour = 0;
  const struct {
    bool f6, f7, f8;
    int alpha;
  } cases[] = {{false, false, true, 0xFF},  {true, false, false, 0},    {false, true, false, 0x80},
               {true, true, false, 0x80},   {true, false, true, 0xFF},  {false, true, true, 0xFF},
               {true, true, true, 0xFF},    {false, false, false, 0xFF}};  // nothing held keeps the last
  for (const auto& c : cases) {
    Hold(VK_F6, c.f6);
    Hold(VK_F7, c.f7);
    Hold(VK_F8, c.f8);
    DrawOnce(layer, recorder, &colour);
    EXPECT_EQ(layer.GetAlpha(), c.alpha) << c.f6 << c.f7 << c.f8;
    EXPECT_EQ(colour, (static_cast<DWORD>(c.alpha) << 24) | 0xFFFFFF);
  }
}

TEST_F(OverlayTest, ValuesAreRefreshedOnEverySixteenthCallOnly) {
  g3d::CD3DDevice* device = MakeDevice();
  ASSERT_NE(device, nullptr);
  g3d::CDebugStringLayer3D layer;
  // Each call adds a 1 MiB texture, so the texture row would change every call if it were recomputed.
  std::vector<std::unique_ptr<g3d::CD3DTexture>> textures;
  std::vector<int> changes;
  int last = layer.GetValue(13);
  for (int call = 0; call < 40; ++call) {
    textures.push_back(std::make_unique<g3d::CD3DTexture>());
    ASSERT_TRUE(textures.back()->Create(512, 512, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false));
    layer.Draw();
    if (layer.GetValue(13) != last) changes.push_back(call);
    last = layer.GetValue(13);
  }
  ASSERT_GE(changes.size(), 2u);
  for (size_t i = 1; i < changes.size(); ++i) EXPECT_EQ(changes[i] - changes[i - 1], 16);
}

TEST_F(OverlayTest, FrameRateIsAThousandOverTheMeanOfTheLastFifteenFrames) {
  ASSERT_NE(MakeDevice(), nullptr);
  platform::VirtualClock clock(1000);
  platform::SetClockForTesting(&clock);
  {
    g3d::CDebugStringLayer3D layer;
    for (int frame = 0; frame < 15; ++frame) {
      layer.UpdateTimer();
      clock.Advance(frame < 10 ? 20 : 40);  // mean (10 x 20 + 5 x 40) / 15 = 26
      layer.SampleFrameTime();
    }
    for (int i = 0; i < 16; ++i) layer.Draw();
    EXPECT_EQ(layer.GetValue(0), 1000 / 26);
  }
  platform::SetClockForTesting(nullptr);
}

}  // namespace
}  // namespace graphics3dtest
