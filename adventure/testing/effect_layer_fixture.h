#pragma once
// Test support for the effect layers: the software device of the transition tests, a settings record with
// effects on, a texture pool and a picture manager to own layers, pictures written as BMP files into a
// temporary folder, one frame of a layer drawn and read back, and the frame written as a BMP beside the
// build's test data so that people can look at what a layer draws.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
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

class EffectLayerTest : public transitiontest::TransitionTest {
 protected:
  void SetUp() override {
    TransitionTest::SetUp();
    platform::ResetProfile();
    device = MakeTransitionDevice();
    ASSERT_NE(device, nullptr);
    recorder = Record(device);
    config.SetSetting(VuskGameSDK4th::GameLibrary::ITalkCgImageTaskBase::kEffectsSetting, 1);
  }
  void TearDown() override {
    platform::ResetProfile();
    TransitionTest::TearDown();
  }

  /// Gives the layer this test's settings and manager, as the manager does right after construction.
  void Adopt(VuskGameSDK4th::GameLibrary::ITalkCgImageTaskBase& layer) {
    layer.SetConfig(&config);
    layer.SetOwner(&manager);
  }
  void SetEffects(bool on) {
    config.SetSetting(VuskGameSDK4th::GameLibrary::ITalkCgImageTaskBase::kEffectsSetting, on ? 1 : 0);
  }

  /// A w x h picture (0xRRGGBB per pixel from `colour`) written as `name`; its engine path.
  std::string Picture(const std::string& name, int w, int h, const std::function<uint32_t(int, int)>& colour) {
    enginetest::BmpPicture picture;
    picture.width = w;
    picture.height = h;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) picture.pixels.push_back(colour(x, y));
    dir.Write(name, enginetest::BuildBmp(picture));
    return dir.Engine(name);
  }
  std::string Picture(const std::string& name, int w, int h, uint32_t rgb) {
    return Picture(name, w, h, [rgb](int, int) { return rgb; });
  }

  /// The screen after `draw` over black: 0x00RRGGBB, 800 x 600.
  std::vector<uint32_t> Frame(const std::function<void()>& draw, uint32_t background = 0xFF000000) {
    device->ClearTarget(background);
    device->BeginScene();
    draw();
    device->EndScene();
    return Screen(device);
  }
  static uint32_t At(const std::vector<uint32_t>& screen, int x, int y) {
    return screen[static_cast<size_t>(y) * transitiontest::kScreenWidth + x] & 0xFFFFFF;
  }

  /// Writes the screen as "<name>.bmp" into the build's layer screenshot folder, for people to look at.
  static void WriteScreenshot(const std::string& name, const std::vector<uint32_t>& screen) {
    enginetest::WriteBmpFile(std::filesystem::path(ADVENTURE_TESTDATA_DIR).parent_path() / "layer_screenshots", name,
                             transitiontest::kScreenWidth, transitiontest::kScreenHeight, screen);
  }

  VuskGameSDK4th::Base::Graphics::Graphics3D::CD3DDevice* device = nullptr;
  platform::RecordingDevice* recorder = nullptr;
  VuskGameSDK4th::GameLibrary::CConfigData config;
  VuskGameSDK4th::GameBase::CTexturePool pool;
  VuskGameSDK4th::GameLibrary::CTalkCgImageManager manager{&config, &pool};
  enginetest::TempFolder dir;
};

}  // namespace adventuretest
