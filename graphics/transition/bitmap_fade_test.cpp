// The rule-image fade: the rule built from pictures and surfaces, the fade table and its alpha kernels,
// and the transition on the software device, where the pixel-shader path and the processor path must
// show the same picture.

#include "graphics/transition/bitmap_fade.h"

#include <gtest/gtest.h>

#include <cstring>

#include "base/testing/temp_folder.h"
#include "graphics/blit/pixel/pixel_format.h"
#include "graphics/graphics2d/memory_surface.h"
#include "graphics/graphics2d/testing/bmp_builder.h"
#include "graphics/transition/testing/transition_fixture.h"
#include "graphics/graphics3d/texture_single_in_d3d_wrapper_non_owner.h"
#include "graphics/transition/trans3d_factory.h"

namespace transitiontest {
namespace {

namespace g2d = VuskGameSDK4th::Base::Graphics::Graphics2D;
using namespace g3d;

// A memory surface of the format whose pixels are the given little-endian values, row by row.
std::unique_ptr<g2d::CSurface> SurfaceOf(int32_t format, int w, int h, const std::vector<uint32_t>& pixels) {
  auto s = std::make_unique<g2d::CSurface>();
  EXPECT_TRUE(s->Create(w, h, false, 0, format, false));
  const int bytes = g2d::kFormatR8G8B8 == format ? 3 : (format == g2d::kFormatA8R8G8B8 || format == g2d::kFormatX8R8G8B8 ? 4 : 2);
  EXPECT_TRUE(s->Lock());
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      std::memcpy(s->GetBits() + y * s->GetPitch() + x * bytes, &pixels[static_cast<size_t>(y) * w + x], bytes);
  s->Unlock();
  return s;
}

class RuleTest : public ::testing::Test {
 protected:
  void TearDown() override {
    g2d::GetBitmapFadeInfo().Release();
    g2d::GetBitmapFadeInfo().SetSoftness(255);
  }
};

TEST_F(RuleTest, EachConverterTakesTheBlueAtTheTopOfTheByte) {
  struct Case {
    int32_t format;
    uint32_t pixel;
    uint8_t rule;
  } cases[] = {
      {g2d::kFormatR8G8B8, 0x123456, 0x56},   {g2d::kFormatX8R8G8B8, 0xFF123456, 0x56},
      {g2d::kFormatA8R8G8B8, 0x80123456, 0x56}, {g2d::kFormatR5G6B5, 0xABCD, 0x68},  // 0xCD << 3
      {g2d::kFormatA4R4G4B4, 0xABCD, 0xD0},     {g2d::kFormatX1R5G5B5, 0x2BCD, 0x68},
      {g2d::kFormatA1R5G5B5, 0xABCD, 0x68},
  };
  for (const Case& c : cases) {
    auto surface = SurfaceOf(c.format, 1, 1, {c.pixel});
    g2d::CBitmapFadeInfo info;
    ASSERT_TRUE(info.LoadSurface(surface.get(), 0, 0)) << c.format;
    EXPECT_EQ(info.GetData()[0], c.rule) << c.format;
  }
  // Eight bits a pixel carry no blue channel to read: refused, nothing kept.
  auto grey = std::make_unique<g2d::CSurface>();
  ASSERT_TRUE(grey->Create(2, 2, false, 0, g2d::kFormatR3G3B2, false));
  g2d::CBitmapFadeInfo info;
  EXPECT_FALSE(info.LoadSurface(grey.get(), 0, 0));
  EXPECT_EQ(info.GetData(), nullptr);
  EXPECT_FALSE(info.LoadSurface(nullptr, 4, 4));
}

TEST_F(RuleTest, ASmallSurfaceRepeatsOverTheRuleWithRowsPaddedToFourBytes) {
  auto surface = SurfaceOf(g2d::kFormatX8R8G8B8, 3, 2, {1, 2, 3, 4, 5, 6});
  g2d::CBitmapFadeInfo info;
  ASSERT_TRUE(info.LoadSurface(surface.get(), 7, 5));
  EXPECT_EQ(info.GetWidth(), 7);
  EXPECT_EQ(info.GetHeight(), 5);
  EXPECT_EQ(info.GetPitch(), 8);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 7; ++x) EXPECT_EQ(info.GetData()[y * 8 + x], 1 + (y % 2) * 3 + x % 3) << x << "," << y;
  // A side of 0 takes the surface's own.
  ASSERT_TRUE(info.LoadSurface(surface.get(), 0, 4));
  EXPECT_EQ(info.GetWidth(), 3);
  EXPECT_EQ(info.GetHeight(), 4);
  for (auto [width, pitch] : {std::pair{640, 640}, {642, 644}, {1, 4}}) {
    ASSERT_TRUE(info.LoadSurface(surface.get(), width, 1));
    EXPECT_EQ(info.GetPitch(), pitch) << width;
  }
  // The softness is the record's own: loading and releasing leave it.
  info.SetSoftness(300);
  EXPECT_EQ(info.GetSoftness(), 255);
  info.SetSoftness(-4);
  info.Release();
  EXPECT_EQ(info.GetSoftness(), 0);
  EXPECT_EQ(info.GetData(), nullptr);
}

TEST_F(RuleTest, LoadTakesThePicturesBlueChannel) {
  enginetest::TempFolder dir;
  enginetest::BmpPicture picture;
  picture.width = 2;
  picture.height = 2;
  picture.pixels = {0xFF0010, 0x00FF20, 0x0000F0, 0x123480};
  dir.Write("rule.bmp", enginetest::BuildBmp(picture));
  g2d::CBitmapFadeInfo info;
  ASSERT_TRUE(info.Load(dir.Engine("rule.bmp").c_str(), 0, 0));
  const uint8_t expected[] = {0x10, 0x20, 0xF0, 0x80};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(info.GetData()[(i / 2) * 4 + i % 2], expected[i]) << i;
  EXPECT_FALSE(info.Load(dir.Engine("none.bmp").c_str(), 0, 0));
  EXPECT_EQ(info.GetData(), nullptr);
}

TEST_F(RuleTest, FadeTableAtTheEdgesAndTheMiddle) {
  uint8_t t[256];
  g2d::BuildBitmapFadeTable(t, 255, 255, 0);
  for (int k = 0; k < 256; ++k) ASSERT_EQ(t[k], 255) << k;
  g2d::BuildBitmapFadeTable(t, 255, 255, 512);
  for (int k = 0; k < 256; ++k) ASSERT_EQ(t[k], k) << k;
  g2d::BuildBitmapFadeTable(t, 255, 255, 1024);
  for (int k = 0; k < 256; ++k) ASSERT_EQ(t[k], 0) << k;
  // Beyond the ends the progress is held at them.
  g2d::BuildBitmapFadeTable(t, 255, 255, 5000);
  EXPECT_EQ(t[255], 0);
  // A hard edge switches where progress / 4 passes the rule value.
  g2d::BuildBitmapFadeTable(t, 0, 255, 400);
  for (int k = 0; k < 256; ++k) ASSERT_EQ(t[k], k >= 100 ? 255 : 0) << k;
}

// A 16 x 8 rule whose every value differs, at softness 255 and progress 512 (so the table is the identity).
class KernelTest : public RuleTest {
 protected:
  void SetUp() override {
    std::vector<uint32_t> px(16 * 8);
    for (size_t i = 0; i < px.size(); ++i) px[i] = static_cast<uint32_t>(i + 7);
    auto s = SurfaceOf(g2d::kFormatX8R8G8B8, 16, 8, px);
    ASSERT_TRUE(g2d::GetBitmapFadeInfo().LoadSurface(s.get(), 0, 0));
  }
  static uint8_t Rule(int x, int y) { return static_cast<uint8_t>((y % 8) * 16 + x % 16 + 7); }
  static g2d::BlitInfo Info(uint8_t* bits, int32_t format, int w, int h, int pitch) {
    g2d::BlitInfo info;
    info.dstBits = bits;
    info.dstFormat = format;
    info.dstWidth = info.srcWidth = w;
    info.dstHeight = info.srcHeight = h;
    info.dstPitch = pitch;
    info.srcFormat = g2d::kFormatA8R8G8B8;
    info.srcRect = info.clipRect = RECT{0, 0, w, h};
    info.alpha = 255;
    info.param = 512;
    return info;
  }
};

TEST_F(KernelTest, EachDestinationFormatGetsOnlyItsAlphaFromEverySecondRulePixel) {
  struct Case {
    int32_t format;
    int bytes;
    uint32_t before;
    uint32_t (*expect)(uint32_t before, uint8_t t);
  } cases[] = {
      {g2d::kFormatA8R8G8B8, 4, 0x11223344, [](uint32_t b, uint8_t t) { return (b & 0xFFFFFF) | uint32_t{t} << 24; }},
      {g2d::kFormatA1R5G5B5, 2, 0x7BCD, [](uint32_t b, uint8_t t) { return b | (t ? 0x8000u : 0); }},
      {g2d::kFormatA4R4G4B4, 2, 0x0BCD, [](uint32_t b, uint8_t t) { return b | uint32_t(t >> 4) << 12; }},
      {g2d::kFormatA8R3G3B2, 2, 0x00CD, [](uint32_t b, uint8_t t) { return b | uint32_t{t} << 8; }},
      {g2d::kFormatX8R8G8B8, 4, 0x11223344, [](uint32_t b, uint8_t) { return b; }},
      {g2d::kFormatR5G6B5, 2, 0xABCD, [](uint32_t b, uint8_t) { return b; }},
  };
  constexpr int w = 8, h = 4;
  for (const Case& c : cases) {
    std::vector<uint8_t> bits(w * h * 4);
    for (int i = 0; i < w * h; ++i) std::memcpy(&bits[i * c.bytes], &c.before, c.bytes);
    EXPECT_TRUE(g2d::BitmapFadeAlphaDispatch(Info(bits.data(), c.format, w, h, w * c.bytes))) << c.format;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        uint32_t got = 0;
        std::memcpy(&got, &bits[(y * w + x) * c.bytes], c.bytes);
        ASSERT_EQ(got, c.expect(c.before, Rule(2 * x, 2 * y))) << c.format << " at " << x << "," << y;
      }
  }
}

TEST_F(KernelTest, ClippingShiftsTheRuleAndARuleTooSmallRepeats) {
  // Placed one pixel left and up: destination (0, 0) is source (1, 1), which reads rule (2, 2).
  constexpr int w = 12, h = 6;  // twice that is more than the 16 x 8 rule: it wraps, never read past
  std::vector<uint8_t> bits(w * h * 4, 0);
  g2d::BlitInfo info = Info(bits.data(), g2d::kFormatA8R8G8B8, w, h, w * 4);
  info.x = -1;
  info.y = -1;
  ASSERT_TRUE(g2d::BitmapFadeAlphaDispatch(info));
  for (int y = 0; y < h - 1; ++y)
    for (int x = 0; x < w - 1; ++x) ASSERT_EQ(bits[(y * w + x) * 4 + 3], Rule(2 * (x + 1), 2 * (y + 1))) << x << "," << y;
  // Nothing left after clipping: done.
  info.x = w;
  EXPECT_TRUE(g2d::BitmapFadeAlphaDispatch(info));
}

TEST_F(KernelTest, RefusesWhatItCannotWrite) {
  uint8_t bits[64] = {};
  EXPECT_FALSE(g2d::BitmapFadeAlphaDispatch(Info(nullptr, g2d::kFormatA8R8G8B8, 2, 2, 8)));
  EXPECT_FALSE(g2d::BitmapFadeAlphaDispatch(Info(bits, g2d::kFormatA8, 2, 2, 8)));
  auto info = Info(bits, g2d::kFormatA8R8G8B8, 2, 2, 8);
  info.srcFormat = 99;
  EXPECT_FALSE(g2d::BitmapFadeAlphaDispatch(info));
  g2d::GetBitmapFadeInfo().Release();
  EXPECT_FALSE(g2d::BitmapFadeAlphaDispatch(Info(bits, g2d::kFormatA8R8G8B8, 2, 2, 8)));
  EXPECT_FALSE(g2d::BitmapFadeAlphaDispatch(Info(bits, g2d::kFormatX8R8G8B8, 2, 2, 8)));
}

// ---- the transition on the software device ----------------------------------------------------------

constexpr int kW = 320, kH = 240;

class RuleFadeTransitionTest : public TransitionTest {
 protected:
  void TearDown() override {
    ReleaseBitmapFadeRule();
    SetBitmapFadeSoftness(255);
    TransitionTest::TearDown();
  }
  // A rule of diagonal bands constant over 2 x 2 blocks, so the half-resolution alpha map of the
  // processor path holds exactly what the shader reads at full resolution.
  void WriteRule() {
    enginetest::BmpPicture picture;
    picture.width = kW;
    picture.height = kH;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) picture.pixels.push_back(static_cast<uint32_t>(((x / 2) * 3 + (y / 2) * 5) % 256));
    m_Dir.Write("rule.bmp", enginetest::BuildBmp(picture));
  }
  std::string RulePath() const { return m_Dir.Engine("rule.bmp"); }
  static void Solid(CD3DDevice* d, DWORD color) { DrawFillRect(d, 0, 0, kW, kH, color); }
  // One frame of transition 2, white fading off black: every step of alpha shows in every channel.
  std::vector<uint32_t> FadeFrame(CD3DDevice* device, int progress) {
    CTrans3DFactory factory;
    CTransiter3DInner2 transiter;
    transiter.SetFactory(&factory);
    EXPECT_TRUE(transiter.Create(2));
    EXPECT_TRUE(Frame(
        device, transiter, progress, [](CD3DDevice* d) { Solid(d, 0xFFFFFFFF); },
        [](CD3DDevice* d) { Solid(d, 0xFF000000); }));
    transiter.Release();
    return Screen(device);
  }
  enginetest::TempFolder m_Dir;
};

TEST_F(RuleFadeTransitionTest, ShaderPathAndProcessorPathShowTheSamePicture) {
  WriteRule();
  const int progresses[] = {1, 128, 300, 512, 700, 900, 1022};
  std::vector<std::vector<uint32_t>> shots[2];
  for (uint32_t ps : {0x104u, 0x101u}) {
    platform::GetProfile().pixelShaderVersion = ps;
    CD3DDevice* device = MakeTransitionDevice(kW, kH);
    ASSERT_NE(device, nullptr);
    ASSERT_TRUE(LoadBitmapFadeRule(RulePath().c_str(), kW, kH));
    auto* recorder = Record(device);
    for (int p : progresses) shots[ps == 0x104u ? 0 : 1].push_back(FadeFrame(device, p));
    // Which path ran: the shader draws from a vertex buffer, the processor path from memory with two
    // texture coordinates.
    const bool shader = ps == 0x104u;
    EXPECT_EQ(Count(recorder, "DrawPrimitive(") > 0, shader);
    EXPECT_EQ(Count(recorder, "DrawPrimitiveUP(5, 2, ptr, 36)") > 0, !shader);
    // The second stage is off again afterwards.
    EXPECT_EQ(StageState(device, 1, D3DTSS_COLOROP), static_cast<DWORD>(D3DTOP_DISABLE));
    EXPECT_EQ(device->GetPixelShader(), 0u);
    g3d::CDirect3D8Manager::GetInstance().Finalize(graphics3dtest::kWindow);
  }
  for (size_t i = 0; i < std::size(progresses); ++i) {
    int worst = 0;
    for (size_t k = 0; k < shots[0][i].size(); ++k)
      for (int shift : {0, 8, 16}) {
        const int a = static_cast<int>((shots[0][i][k] >> shift) & 0xFF), b = static_cast<int>((shots[1][i][k] >> shift) & 0xFF);
        worst = std::max(worst, std::abs(a - b));
      }
    EXPECT_LE(worst, 1) << "progress " << progresses[i];
  }
  // The fade does run: half way the screen is neither scene throughout.
  EXPECT_NE(shots[0][3].front(), shots[0][3][kW / 2 * 3 + 5 * kW * 20]);
}

TEST_F(RuleFadeTransitionTest, ProcessorPathFramesOfOneTransitionShowWhatFreshTransitionsShow) {
  // The processor path keeps its alpha map from frame to frame: each frame must still show exactly what a
  // transition drawing its first frame at that progress shows, whatever frames came before.
  WriteRule();
  platform::GetProfile().pixelShaderVersion = 0x101;
  CD3DDevice* device = MakeTransitionDevice(kW, kH);
  ASSERT_NE(device, nullptr);
  ASSERT_TRUE(LoadBitmapFadeRule(RulePath().c_str(), kW, kH));
  const int progresses[] = {900, 1, 512, 128, 1022, 300};
  std::vector<std::vector<uint32_t>> fresh;
  for (int p : progresses) fresh.push_back(FadeFrame(device, p));
  CTrans3DFactory factory;
  CTransiter3DInner2 transiter;
  transiter.SetFactory(&factory);
  ASSERT_TRUE(transiter.Create(2));
  for (size_t i = 0; i < std::size(progresses); ++i) {
    ASSERT_TRUE(Frame(
        device, transiter, progresses[i], [](CD3DDevice* d) { Solid(d, 0xFFFFFFFF); },
        [](CD3DDevice* d) { Solid(d, 0xFF000000); }));
    EXPECT_EQ(Screen(device), fresh[i]) << "progress " << progresses[i];
  }
  transiter.Release();
  g3d::CDirect3D8Manager::GetInstance().Finalize(graphics3dtest::kWindow);
}

TEST_F(RuleFadeTransitionTest, PathChoiceFollowsStagesShaderVersionSoftnessAndTheRule) {
  WriteRule();
  struct Case {
    uint32_t stages, ps;
    int softness;
    bool loadRule;
    const char* expected;  // "shader", "processor" or "fade"
  } cases[] = {
      {8, 0x104, 255, true, "shader"},  {8, 0x102, 255, true, "shader"},   {2, 0x101, 255, true, "processor"},
      {8, 0x104, 254, true, "processor"}, {1, 0x104, 255, true, "fade"},   {8, 0x104, 255, false, "fade"},
  };
  for (const Case& c : cases) {
    platform::GetProfile().textureBlendStages = c.stages;
    platform::GetProfile().pixelShaderVersion = c.ps;
    CD3DDevice* device = MakeTransitionDevice(kW, kH);
    ASSERT_NE(device, nullptr);
    if (c.loadRule) ASSERT_TRUE(LoadBitmapFadeRule(RulePath().c_str(), kW, kH));
    else ReleaseBitmapFadeRule();
    SetBitmapFadeSoftness(c.softness);
    CTrans3DBitmapFade fade;
    CD3DPoolTexture* pooled = SceneTexture(device, 0xFF808080);
    CTextureSingleInD3DWrapperNonOwner wrapped;
    wrapped.Attach(pooled);
    ITexture* scene = &wrapped;
    auto* recorder = Record(device);
    ASSERT_TRUE(fade.DrawOld(device, nullptr, 100) == false);
    ASSERT_TRUE(fade.DrawOld(device, scene, 300));
    const std::string got = Count(recorder, "DrawPrimitive(") ? "shader"
                            : Count(recorder, "DrawPrimitiveUP(5, 2, ptr, 36)") ? "processor"
                            : Count(recorder, "DrawPrimitiveUP(") ? "fade" : "nothing";
    EXPECT_EQ(got, c.expected) << c.stages << " " << c.ps << " " << c.softness << " " << c.loadRule;
    m_Pool.clear();
    device->ReleasePoolTexture(pooled);
    g3d::CDirect3D8Manager::GetInstance().Finalize(graphics3dtest::kWindow);
    platform::ResetProfile();
  }
}

TEST_F(RuleFadeTransitionTest, AFailedLoadEmptiesTheRule) {
  WriteRule();
  CD3DDevice* device = MakeTransitionDevice(kW, kH);
  ASSERT_NE(device, nullptr);
  ASSERT_TRUE(LoadBitmapFadeRule(RulePath().c_str(), 0, 0));
  EXPECT_TRUE(GetBitmapFadeTexture().IsValid());
  EXPECT_FALSE(LoadBitmapFadeRule(m_Dir.Engine("none.bmp").c_str(), kW, kH));
  EXPECT_EQ(g2d::GetBitmapFadeInfo().GetData(), nullptr);
}

}  // namespace
}  // namespace transitiontest
