#include "adventure/talk_cg_image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "graphics/graphics3d/direct3d8_manager.h"
#include "graphics/transition/testing/transition_fixture.h"
#include "platform/profile.h"

using namespace VuskGameSDK4th::GameLibrary;

namespace {

namespace g3d = VuskGameSDK4th::Base::Graphics::Graphics3D;

constexpr int kW = 100, kH = 50;

class TalkCgImageDrawTest : public transitiontest::TransitionTest {
 protected:
  void SetUp() override {
    TransitionTest::SetUp();
    platform::ResetProfile();
    device = MakeTransitionDevice();
    ASSERT_NE(device, nullptr);
    recorder = Record(device);
    config.SetSetting(ITalkCgImageTaskBase::kEffectsSetting, 1);
  }
  void TearDown() override {
    platform::ResetProfile();
    TransitionTest::TearDown();
  }
  // A shown picture of kW x kH whose pixels are all one colour.
  void Prepare(CTalkCgImage& layer, int w = kW, int h = kH) {
    layer.SetConfig(&config);
    ASSERT_TRUE(layer.Create(w, h));
    ASSERT_TRUE(layer.GetTexture()->FillRect(0xFF808080, {0, 0, w, h}));
    layer.ShowNow();
  }
  template <class Layer>
  std::vector<std::vector<g3d::TexturedVertex>> DrawnBy(Layer& layer) {
    recorder->ClearCalls();
    device->BeginScene();
    layer.Draw();
    device->EndScene();
    return Vertices(recorder);
  }
  // Where the draw put the picture's top-left and bottom-right corners (the half-pixel shift undone).
  // As {left, top, right, bottom}.
  static std::array<long, 4> Corners(const std::vector<g3d::TexturedVertex>& quad) {
    return {std::lround(quad[0].x + 0.5f), std::lround(quad[0].y + 0.5f), std::lround(quad[3].x + 0.5f),
            std::lround(quad[3].y + 0.5f)};
  }
  std::vector<std::string> Filters() {
    std::vector<std::string> out;
    for (const auto& c : recorder->Calls())
      if (c.call.rfind("SetTextureStageState(0, 16,", 0) == 0) out.push_back(c.call.substr(27));
    return out;
  }

  g3d::CD3DDevice* device = nullptr;
  platform::RecordingDevice* recorder = nullptr;
  CConfigData config;
};

TEST_F(TalkCgImageDrawTest, TransformRotatesThenScalesThenMatrixThenPosition) {
  struct Case {
    const char* what;
    int angle, rcx, rcy;
    float sx, sy;
    int scx, scy;
    float matrixDx;
    POINT offset;
    POINT topLeft, bottomRight;
    bool linear;
  } cases[] = {
      {"position only", 0, 0, 0, 1, 1, 0, 0, 0, {0, 0}, {200, 100}, {300, 150}, false},
      {"shake offset", 0, 0, 0, 1, 1, 0, 0, 0, {5, -7}, {205, 93}, {305, 143}, false},
      {"quarter turn about the middle", 128, 50, 25, 1, 1, 0, 0, 0, {0, 0}, {275, 75}, {225, 175}, true},
      {"scale about the middle", 0, 0, 0, 2, 3, 50, 25, 0, {0, 0}, {150, 50}, {350, 200}, true},
      {"turn before scale", 128, 0, 0, 2, 1, 0, 0, 0, {0, 0}, {200, 100}, {100, 200}, true},
      {"scale before matrix", 0, 0, 0, 2, 1, 0, 0, 10, {0, 0}, {210, 100}, {410, 150}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CTalkCgImage layer;
    Prepare(layer);
    layer.SetPos(200, 100);
    layer.SetRotate(c.angle, c.rcx, c.rcy);
    layer.SetScale(c.sx, c.sy, c.scx, c.scy);
    std::array<float, 16> m = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, c.matrixDx, 0, 0, 1};
    layer.SetMatrix(m);
    layer.SetOffset(c.offset.x, c.offset.y);
    const auto draws = DrawnBy(layer);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(Corners(draws[0]), (std::array<long, 4>{c.topLeft.x, c.topLeft.y, c.bottomRight.x, c.bottomRight.y}));
    // Linear filtering only around a transformed draw; point sampling after every draw.
    const auto filters = Filters();
    ASSERT_FALSE(filters.empty());
    EXPECT_EQ(filters.front() == " 2)", c.linear);
    EXPECT_EQ(filters.back(), " 1)");
  }

  // With effects off the shake offset is ignored; an all-zero matrix counts as the identity.
  CTalkCgImage layer;
  Prepare(layer);
  config.SetSetting(ITalkCgImageTaskBase::kEffectsSetting, 0);
  layer.SetPos(200, 100);
  layer.SetOffset(5, 5);
  layer.SetMatrix({});
  const auto draws = DrawnBy(layer);
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(Corners(draws[0]), (std::array<long, 4>{200, 100, 300, 150}));
  EXPECT_EQ(layer.GetMatrix()[0], 1.0f);
}

TEST_F(TalkCgImageDrawTest, AlphaIsBaseAlphaTimesBright) {
  const struct {
    int base, bright;
    DWORD alpha;
  } cases[] = {{255, 128, 128}, {128, 128, 64}, {255, 255, 255}, {255, 300, 255}, {255, -5, 0}, {999, 255, 255}};
  for (const auto& c : cases) {
    CTalkCgImage layer;
    Prepare(layer);
    layer.SetBaseAlpha(c.base);
    layer.SetBright(c.bright);
    const auto draws = DrawnBy(layer);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0][0].color, c.alpha << 24 | 0xFFFFFF) << c.base << " x " << c.bright;
  }
}

TEST_F(TalkCgImageDrawTest, ShowStatesAndBlendModes) {
  CTalkCgImage layer;
  Prepare(layer);
  layer.HideNow();
  EXPECT_TRUE(DrawnBy(layer).empty()) << "hidden";
  layer.ShowNow();
  EXPECT_EQ(DrawnBy(layer).size(), 1u) << "shown in the same frame";

  // Blend modes 0 to 2 draw through their families; any other draws nothing while shown, but the motion
  // of the appearing state still draws.
  std::vector<std::vector<std::string>> blendStates;
  for (int mode : {0, 1, 2}) {
    layer.SetBlendMode(mode);
    EXPECT_EQ(DrawnBy(layer).size(), 1u) << "mode " << mode;
    std::vector<std::string> states;
    for (const auto& c : recorder->Calls())
      if (c.call.rfind("SetRenderState(", 0) == 0 || c.call.rfind("SetTextureStageState(", 0) == 0) states.push_back(c.call);
    blendStates.push_back(states);
  }
  EXPECT_NE(blendStates[0], blendStates[1]);
  EXPECT_NE(blendStates[1], blendStates[2]);
  EXPECT_NE(blendStates[0], blendStates[2]);
  layer.SetBlendMode(3);
  EXPECT_TRUE(DrawnBy(layer).empty());
  // Motions bind to the picture held when they are set, so they follow the picture's creation.
  layer.ShowWithMotion();
  EXPECT_TRUE(DrawnBy(layer).empty()) << "the motions were set before the picture existed";
  layer.SetInMotion(0, 0);
  layer.SetOutMotion(0, 0);
  layer.ShowWithMotion();
  EXPECT_EQ(layer.GetShowState(), CTalkCgImage::kAppearing);
  EXPECT_EQ(DrawnBy(layer).size(), 1u);
  layer.HideWithMotion();
  EXPECT_EQ(layer.GetShowState(), CTalkCgImage::kDisappearing);
  EXPECT_TRUE(DrawnBy(layer).empty()) << "the motionless kind stops drawing as it starts to go";
  // The motionless motion ends at the next update, and the layer with it.
  layer.Update();
  EXPECT_EQ(layer.GetShowState(), CTalkCgImage::kHidden);
  layer.ShowWithMotion();
  layer.Update();
  EXPECT_EQ(layer.GetShowState(), CTalkCgImage::kShown);

  // Nothing loaded draws nothing and measures nothing.
  CTalkCgImage empty;
  empty.SetConfig(&config);
  empty.ShowNow();
  EXPECT_TRUE(DrawnBy(empty).empty());
  EXPECT_EQ(empty.GetSize().x, 0);
  EXPECT_FALSE(empty.Load("no\\such\\picture.bmp")) << "without a pool nothing loads";
  EXPECT_FALSE(empty.IsLoaded());
}

TEST_F(TalkCgImageDrawTest, WaveDrawsRowPairsShiftedBySine) {
  CTalkCgImage layer;
  Prepare(layer, 40, 8);
  layer.SetPos(300, 300);  // the wave path ignores position
  layer.SetWave(true);
  layer.SetWavePitch(64);  // an eighth of a turn a row: rows 0, 2, 4, 6 at 0, a quarter, a half, three quarters
  layer.SetWaveAmplitude(10);
  layer.HideNow();  // and draws in every show state
  const auto rows = DrawnBy(layer);
  ASSERT_EQ(rows.size(), 4u);
  const int shift[] = {0, 10, 0, -10};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(Corners(rows[i]), (std::array<long, 4>{shift[i], 2 * i, shift[i] + 40, 2 * i + 2})) << "row " << 2 * i;
  }

  // Effects off: the transform path, which honours the show state.
  config.SetSetting(ITalkCgImageTaskBase::kEffectsSetting, 0);
  layer.ShowNow();
  const auto plain = DrawnBy(layer);
  ASSERT_EQ(plain.size(), 1u);
  EXPECT_EQ(Corners(plain[0])[0], 300);

  // The phase wraps only past 512, so exactly 512 lasts a frame.
  layer.SetWaveSpeed(256);
  std::vector<int> phases;
  for (int i = 0; i < 4; ++i) {
    layer.Update();
    phases.push_back(layer.GetWavePhase());
  }
  EXPECT_EQ(phases, (std::vector<int>{256, 512, 256, 512}));
  layer.SetWaveSpeed(-300);
  layer.Update();
  EXPECT_EQ(layer.GetWavePhase(), 212);
  layer.Update();
  EXPECT_EQ(layer.GetWavePhase(), 424);
}

TEST_F(TalkCgImageDrawTest, AWaveOfAnySizeFromASaveStaysInRange) {
  CTalkCgImage layer;
  Prepare(layer, 40, 8);
  layer.SetWave(true);
  layer.SetWavePitch(std::numeric_limits<int>::max());
  layer.SetWaveAmplitude(std::numeric_limits<int>::max());
  for (int speed : {std::numeric_limits<int>::max(), std::numeric_limits<int>::min(), 100000, -700}) {
    layer.SetWaveSpeed(speed);
    for (int i = 0; i < 3; ++i) {
      layer.Update();
      EXPECT_GE(layer.GetWavePhase(), 0) << speed;
      EXPECT_LE(layer.GetWavePhase(), 512) << speed;
    }
  }
  // Every row pair is drawn, shifted by no more than a whole turn of the sine can give a huge amplitude.
  const auto rows = DrawnBy(layer);
  ASSERT_EQ(rows.size(), 4u);
  for (const auto& row : rows) EXPECT_LE(std::abs(Corners(row)[0]), 65536);
}

TEST_F(TalkCgImageDrawTest, BlurNeedsTheStagesAndTheShader) {
  auto drawBlurred = [&](int blur) {
    CTalkCgImage layer;
    Prepare(layer, 64, 32);
    layer.SetPos(10, 20);
    layer.SetBlur(blur);
    const auto draws = DrawnBy(layer);
    return std::make_pair(draws, Count(recorder, "SetPixelShader("));
  };
  const auto [sharp, sharpShaders] = drawBlurred(0);
  ASSERT_EQ(sharp.size(), 1u);
  EXPECT_EQ(sharpShaders, 0);

  // The blurred half-size picture comes back doubled over the same place.
  const auto [blurred, shaders] = drawBlurred(128);
  ASSERT_GE(blurred.size(), 1u);
  EXPECT_GT(shaders, 0);
  EXPECT_EQ(Corners(blurred.back()), Corners(sharp[0]));

  for (auto lower : {+[] { platform::GetProfile().textureBlendStages = 3; },
                     +[] { platform::GetProfile().pixelShaderVersion = 0; }}) {
    g3d::CDirect3D8Manager::GetInstance().Finalize(graphics3dtest::kWindow);
    platform::ResetProfile();
    lower();
    device = MakeTransitionDevice();
    ASSERT_NE(device, nullptr);
    recorder = Record(device);
    const auto [plain, none] = drawBlurred(128);
    EXPECT_EQ(none, 0);
    ASSERT_EQ(plain.size(), 1u) << "drawn sharp";
    EXPECT_EQ(Corners(plain[0]), Corners(sharp[0]));
  }
}

// A blur made ahead is the one the first draw with that blur takes: that draw runs no blur pass and puts the
// same picture on the screen as a layer blurred at its draw.
TEST_F(TalkCgImageDrawTest, ABlurMadeAheadIsTheOneTheFirstBlurredDrawTakes) {
  auto drawBlurred = [&](bool ahead) {
    CTalkCgImage layer;
    Prepare(layer, 64, 32);
    EXPECT_TRUE(layer.GetTexture()->FillRect(0xFFFFFFFF, {20, 8, 44, 24}));
    layer.SetPos(10, 20);
    if (ahead) {
      device->BeginScene();
      layer.PrepareBlur(128);
      device->EndScene();
      EXPECT_EQ(layer.GetBlur(), 0) << "the layer's own blur stays";
    }
    layer.SetBlur(128);
    EXPECT_TRUE(device->ClearTarget(0xFF000000));
    DrawnBy(layer);
    return std::make_pair(Screen(device), Count(recorder, "SetPixelShader("));
  };
  const auto [atDraw, passes] = drawBlurred(false);
  const auto [madeAhead, passesAhead] = drawBlurred(true);
  EXPECT_GT(passes, 0);
  EXPECT_EQ(passesAhead, 0) << "the draw took the blur made ahead";
  EXPECT_TRUE(madeAhead == atDraw);
}

TEST_F(TalkCgImageDrawTest, ColourLayerFillsItsRectangle) {
  CTalkCgImageColor color;
  EXPECT_FALSE(color.IsLoaded());
  ASSERT_TRUE(color.Create(30, 40, 0xFFFF0000));
  color.SetPos(10, 20);
  color.SetBright(0);  // ignored: a colour layer has only a position and a size
  color.SetOffset(100, 100);
  EXPECT_EQ(color.GetSize().x, 30);
  EXPECT_EQ(color.GetMatrix()[15], 1.0f);
  device->ClearTarget(0xFF000000);
  device->BeginScene();
  color.Draw();
  device->EndScene();
  const auto screen = Screen(device);
  ASSERT_EQ(screen.size(), 800u * 600u);
  auto at = [&](int x, int y) { return screen[y * 800 + x] & 0xFFFFFF; };
  EXPECT_EQ(at(10, 20), 0xFF0000u);
  EXPECT_EQ(at(39, 59), 0xFF0000u);
  EXPECT_EQ(at(40, 20), 0u);
  EXPECT_EQ(at(10, 60), 0u);
  EXPECT_EQ(at(9, 19), 0u);

  color.Release();
  device->ClearTarget(0xFF000000);
  device->BeginScene();
  color.Draw();
  device->EndScene();
  EXPECT_EQ(Screen(device)[20 * 800 + 10] & 0xFFFFFF, 0u);
}

TEST_F(TalkCgImageDrawTest, AShakeAtTheEndOfTheIntRangeStopsThere) {
  // A saved position at the end of the range, a shake past it and a matrix that brings the picture back on
  // screen: the shaken position stops at the end rather than wrapping round to the other.
  const struct {
    int x, offset;
    float matrixDx;
  } cases[] = {{INT_MAX, 5, -2147483392.0f}, {INT_MIN, -5, 2147483904.0f}};
  for (const auto& c : cases) {
    CTalkCgImage layer;
    Prepare(layer);
    layer.SetPos(c.x, 100);
    layer.SetMatrix({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, c.matrixDx, 0, 0, 1});
    layer.SetOffset(c.offset, 0);
    const auto draws = DrawnBy(layer);
    ASSERT_EQ(draws.size(), 1u) << c.x;
    EXPECT_EQ(Corners(draws[0]), (std::array<long, 4>{256, 100, 356, 150})) << c.x;
  }
}

TEST_F(TalkCgImageDrawTest, ColourLayerFarOffTheScreenDrawsNothing) {
  // Its far edges lie past the int range; taken as wrapped ints they would come back across the screen.
  const struct {
    int x, y, width, height;
  } cases[] = {{INT_MAX - 10, 20, 30, 40}, {10, INT_MAX - 5, 30, 40}, {INT_MAX, INT_MAX, INT_MAX, INT_MAX}};
  for (const auto& c : cases) {
    CTalkCgImageColor color;
    ASSERT_TRUE(color.Create(c.width, c.height, 0xFFFF0000));
    color.SetPos(c.x, c.y);
    device->ClearTarget(0xFF000000);
    device->BeginScene();
    color.Draw();
    device->EndScene();
    const auto screen = Screen(device);
    ASSERT_EQ(screen.size(), 800u * 600u);
    EXPECT_EQ(std::count_if(screen.begin(), screen.end(), [](uint32_t p) { return (p & 0xFFFFFF) != 0; }), 0)
        << c.x << "," << c.y << " size " << c.width << "x" << c.height;
  }
}

}  // namespace
