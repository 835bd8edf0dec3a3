#pragma once
// The picture layer tests' device fixture: an 800 x 600 headless window with its device, a settings record
// with effects on, a texture pool, pictures of one colour written as the pool loads them, the records a load
// takes, and one frame of a layer manager read back from the screen.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "adventure/config_data.h"
#include "adventure/talk_cg_image_manager.h"
#include "adventure/talk_cg_image_task_base.h"
#include "base/testing/temp_folder.h"
#include "gamebase/texture_pool.h"
#include "graphics/graphics2d/testing/bmp_builder.h"
#include "graphics/transition/testing/transition_fixture.h"
#include "platform/profile.h"

namespace adventuretest {

class PictureLayerTest : public transitiontest::TransitionTest {
 protected:
  using Manager = VuskGameSDK4th::GameLibrary::CTalkCgImageManager;
  using GraphicsData = VuskGameSDK4th::GameLibrary::GraphicsData;

  void SetUp() override {
    TransitionTest::SetUp();
    platform::ResetProfile();
    device = MakeTransitionDevice();
    ASSERT_NE(device, nullptr);
    config.SetSetting(VuskGameSDK4th::GameLibrary::ITalkCgImageTaskBase::kEffectsSetting, 1);
  }
  void SetEffects(bool on) {
    config.SetSetting(VuskGameSDK4th::GameLibrary::ITalkCgImageTaskBase::kEffectsSetting, on ? 1 : 0);
    config.NotifyUpdate();
  }
  /// A w x h picture of one colour (0xRRGGBB), as the pool loads it; the engine's name of the file.
  std::string Picture(const std::string& name, int w, int h, uint32_t rgb) {
    enginetest::BmpPicture picture;
    picture.width = w;
    picture.height = h;
    picture.pixels.assign(static_cast<size_t>(w) * h, rgb);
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
  /// The screen after one Draw of the manager.
  std::vector<uint32_t> Frame(Manager& manager) {
    device->ClearTarget(0xFF000000);
    device->BeginScene();
    manager.Draw();
    device->EndScene();
    return Screen(device);
  }
  static uint32_t At(const std::vector<uint32_t>& screen, int x, int y) {
    return screen[static_cast<size_t>(y) * transitiontest::kScreenWidth + x] & 0xFFFFFF;
  }

  VuskGameSDK4th::Base::Graphics::Graphics3D::CD3DDevice* device = nullptr;
  VuskGameSDK4th::GameLibrary::CConfigData config;
  VuskGameSDK4th::GameBase::CTexturePool pool;
  enginetest::TempFolder dir;
};

}  // namespace adventuretest
