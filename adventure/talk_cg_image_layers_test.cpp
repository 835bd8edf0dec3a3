// The picture layer manager with real layers on the device: what it draws, in which order, and that a save
// record brings back the same picture.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "adventure/talk_cg_image.h"
#include "adventure/talk_cg_image_manager.h"
#include "base/testing/temp_folder.h"
#include "gamebase/texture_pool.h"
#include "graphics/graphics2d/testing/bmp_builder.h"
#include "graphics/transition/testing/transition_fixture.h"
#include "platform/profile.h"

using namespace VuskGameSDK4th::GameLibrary;

namespace {

namespace g3d = VuskGameSDK4th::Base::Graphics::Graphics3D;

class TalkCgLayersTest : public transitiontest::TransitionTest {
 protected:
  void SetUp() override {
    TransitionTest::SetUp();
    platform::ResetProfile();
    device = MakeTransitionDevice();
    ASSERT_NE(device, nullptr);
    config.SetSetting(ITalkCgImageTaskBase::kEffectsSetting, 1);
  }
  // A w x h picture of one colour, as the pool loads it.
  std::string Picture(const std::string& name, int w, int h, uint32_t rgb) {
    enginetest::BmpPicture picture;
    picture.width = w;
    picture.height = h;
    picture.pixels.assign(static_cast<size_t>(w * h), rgb);
    dir.Write(name + ".bmp", enginetest::BuildBmp(picture));
    return dir.Engine(name + ".bmp");
  }
  static GraphicsData Image(const std::string& file) {
    GraphicsData args;
    args.m_FileName = file;
    return args;
  }
  static GraphicsData Color(int w, int h, uint32_t color) {
    GraphicsData args;
    args.m_Size = {w, h};
    args.m_Color = color;
    return args;
  }
  std::vector<uint32_t> Frame(CTalkCgImageManager& manager) {
    device->ClearTarget(0xFF000000);
    device->BeginScene();
    manager.Draw();
    device->EndScene();
    return Screen(device);
  }

  g3d::CD3DDevice* device = nullptr;
  CConfigData config;
  VuskGameSDK4th::GameBase::CTexturePool pool;
  enginetest::TempFolder dir;
};

TEST_F(TalkCgLayersTest, LayersDrawFromTheLowestIdUp) {
  CTalkCgImageManager manager(&config, &pool);
  // Loaded out of order: the background (id 0), a colour layer over it (id 5), a character on top (id 9).
  ASSERT_TRUE(manager.Load(CTalkCgImageManager::kImage, 9, true, Image(Picture("chara", 20, 40, 0x00FF00))));
  ASSERT_TRUE(manager.Load(CTalkCgImageManager::kColor, 5, true, Color(100, 10, 0xFFFF0000)));
  ASSERT_TRUE(manager.Load(CTalkCgImageManager::kImage, 0, true, Image(Picture("bg", 200, 100, 0x0000FF))));
  ASSERT_NE(manager.GetLayer(0), nullptr);
  EXPECT_EQ(manager.GetSize(0), (IntPair{200, 100}));
  EXPECT_EQ(manager.GetSize(9), (IntPair{20, 40}));

  auto at = [](const std::vector<uint32_t>& s, int x, int y) { return s[y * 800 + x] & 0xFFFFFF; };
  // Pictures are hidden until shown; the colour layer has no show state.
  auto screen = Frame(manager);
  EXPECT_EQ(at(screen, 50, 50), 0u);
  EXPECT_EQ(at(screen, 50, 5), 0xFF0000u);

  manager.ShowNow(0);
  manager.ShowNow(9);
  manager.SetPos(9, 40, 0);
  screen = Frame(manager);
  EXPECT_EQ(at(screen, 150, 50), 0x0000FFu) << "background";
  EXPECT_EQ(at(screen, 10, 5), 0xFF0000u) << "colour over the background";
  EXPECT_EQ(at(screen, 45, 5), 0x00FF00u) << "character over the colour";
  EXPECT_EQ(at(screen, 45, 30), 0x00FF00u);

  // Half bright over black halves the colour; a deleted layer draws no more.
  manager.SetBright(0, 128);
  manager.DeleteLayer(5, true);
  EXPECT_EQ(manager.GetLayer(5), nullptr);
  screen = Frame(manager);
  EXPECT_NEAR(static_cast<int>(at(screen, 150, 50)), 0x80, 1);
  EXPECT_NEAR(static_cast<int>(at(screen, 10, 5)), 0x80, 1);

  // A picture that does not load keeps its record but builds nothing.
  ASSERT_TRUE(manager.Load(CTalkCgImageManager::kImage, 3, true, Image(dir.Engine("missing.bmp"))));
  EXPECT_TRUE(manager.HasLayer(3));
  EXPECT_EQ(manager.GetLayer(3), nullptr);
}

TEST_F(TalkCgLayersTest, AnimationThroughTheManagerRecordsItsEndAndSurvivesASave) {
  const std::string bg = Picture("bg", 64, 32, 0x0000FF);
  CTalkCgImageManager manager(&config, &pool);
  ASSERT_TRUE(manager.Load(CTalkCgImageManager::kImage, 1, true, Image(bg)));
  ASSERT_TRUE(manager.Load(CTalkCgImageManager::kColor, 2, true, Color(30, 30, 0x80FFFF00)));
  manager.ShowNow(1);
  manager.SetRotate(1, 0, 32, 16);
  manager.SetPos(2, 300, 300);
  manager.ParseAnimationText(1, "pos_x 100 0 10\nrelative_bright -55 0 10\nscale 2 center center 5 10");
  manager.StartAnimation(1, false);
  for (int i = 0; i < 3; ++i) manager.Update();
  ASSERT_TRUE(manager.GetLayer(1)->IsAnimating());
  EXPECT_EQ(manager.GetLayer(1)->GetPos().x, 20);

  // A save and a restore bring back the same draw list from the next frame on.
  CTalkCgImageManager restored(&config, &pool);
  restored.RestoreLayers(manager.GetData());
  manager.Update();
  restored.Update();
  platform::RecordingDevice* recorder = Record(device);
  auto drawList = [&](CTalkCgImageManager& m) {
    recorder->ClearCalls();
    device->BeginScene();
    m.Draw();
    device->EndScene();
    std::vector<std::string> calls;
    for (const auto& c : recorder->Calls()) calls.push_back(c.call + std::string(c.data.begin(), c.data.end()));
    return calls;
  };
  const auto original = drawList(manager);
  EXPECT_FALSE(original.empty());
  EXPECT_EQ(drawList(restored), original);

  // Stopping takes the end state, which the record holds for the next save.
  manager.StopAnimation(1);
  const ITalkCgImageTaskBase* layer = manager.GetLayer(1);
  EXPECT_EQ(layer->GetPos().x, 100);
  EXPECT_EQ(layer->GetBright(), 200);
  float sx = 0, sy = 0;
  POINT centre{};
  layer->GetScale(&sx, &sy, &centre);
  EXPECT_NEAR(sx, 2.0f, 1e-4f);
  EXPECT_EQ(centre.x, 32);
  const TalkCgImageManagerData data = manager.GetData();
  ASSERT_EQ(data.m_Layers.size(), 2u);
  const GraphicsData& record = data.m_Layers[0].m_Id == 1 ? data.m_Layers[0] : data.m_Layers[1];
  EXPECT_EQ(record.m_Pos.x, 100);
  EXPECT_EQ(record.m_Bright, 200);
  EXPECT_FALSE(record.m_bAnimation);
}

}  // namespace
