// The Gaussian blur passes and the blur transitions: the kernel and the constants each group draws with,
// an impulse blurred on the software device against a Gaussian worked out here, the device state a pass
// puts back, and both paths of the transitions.

#include "graphics/transition/gaussian_blur.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "graphics/graphics3d/d3d_pool_texture.h"
#include "graphics/graphics3d/d3d_surface.h"
#include "graphics/graphics3d/texture_single_in_d3d_wrapper_non_owner.h"
#include "graphics/transition/testing/transition_fixture.h"

namespace transitiontest {
namespace {

using namespace g3d;

// The constants of one group of taps: c0..c5 of the vertex shader, c0..c3 of the pixel shader, and the
// draws made with them.
struct Group {
  float vc[6][4];
  float pc[4][4];
  int draws;
};

std::vector<Group> Groups(const platform::RecordingDevice* recorder) {
  std::vector<Group> groups;
  Group g{};
  for (const auto& c : recorder->Calls()) {
    if (c.call.rfind("SetVertexShaderConstant(0,", 0) == 0 && c.data.size() == sizeof(g.vc))
      std::memcpy(g.vc, c.data.data(), sizeof(g.vc));
    if (c.call.rfind("SetPixelShaderConstant(0,", 0) == 0 && c.data.size() == sizeof(g.pc)) {
      std::memcpy(g.pc, c.data.data(), sizeof(g.pc));
      g.draws = 0;
      groups.push_back(g);
    }
    if (c.call.rfind("DrawPrimitive(", 0) == 0 && !groups.empty()) ++groups.back().draws;
  }
  return groups;
}

class BlurTest : public TransitionTest {
 protected:
  CD3DPoolTexture* Target(CD3DDevice* device, int w, int h) {
    CD3DPoolTexture* t = device->CreatePoolTexture(w, h, D3DFMT_A8R8G8B8, false);
    m_Pool.push_back(t);
    return t;
  }
  // The picture of a render texture, 0xAARRGGBB a pixel.
  static std::vector<uint32_t> Read(CD3DTexture* texture) {
    const SIZE size = texture->GetSize();
    CD3DSurface copy;
    std::vector<uint32_t> pixels;
    if (!copy.Create(size.cx, size.cy, D3DFMT_A8R8G8B8) || !copy.CopyFromTexture(texture, 0, 0, 0, 0, size.cx, size.cy) ||
        !copy.Lock())
      return pixels;
    for (int y = 0; y < size.cy; ++y)
      for (int x = 0; x < size.cx; ++x) {
        uint32_t p = 0;
        std::memcpy(&p, copy.GetBits() + y * copy.GetPitch() + 4 * x, 4);
        pixels.push_back(p);
      }
    copy.Unlock();
    return pixels;
  }
};

TEST_F(BlurTest, KernelOfSigmaZeroOneAndTwentyFour) {
  const GaussianKernel zero = MakeGaussianKernel(0.0);
  EXPECT_EQ(zero.radius, 0);
  EXPECT_EQ(zero.weights, std::vector<float>{1.0f});
  EXPECT_EQ(zero.total, 1.0f);
  for (double sigma : {1.0, -1.0, 24.0}) {
    const GaussianKernel k = MakeGaussianKernel(sigma);
    const double s = std::fabs(sigma);
    EXPECT_EQ(k.radius, static_cast<int>(3 * s)) << sigma;
    ASSERT_EQ(k.weights.size(), static_cast<size_t>(k.radius) + 1);
    double total = 0;
    for (int i = -k.radius; i <= k.radius; ++i) total += std::exp(-i * i / (2 * s * s));
    for (int i = 0; i <= k.radius; ++i) EXPECT_NEAR(k.weights[i], std::exp(-i * i / (2 * s * s)), 1e-6) << i;
    EXPECT_NEAR(k.total, total, 1e-4) << sigma;
  }
}

TEST_F(BlurTest, EachGroupDrawsFourTapsWithTheirOffsetsAndNormalisedWeights) {
  CD3DDevice* device = MakeTransitionDevice();
  ASSERT_NE(device, nullptr);
  CD3DPoolTexture* source = Target(device, 100, 50);  // a 128 x 64 texture
  CD3DPoolTexture* dest = Target(device, 100, 50);
  auto* recorder = Record(device);
  // Groups of four taps; each drawn as three strips (the borders as deep as the kernel and the middle),
  // or as one quad where the borders would meet.
  struct Case {
    double sigma;
    bool vertical;
    size_t groups;
    int firstTap;
    int draws;
  } cases[] = {{0, false, 1, 0, 1}, {1, false, 2, -3, 3}, {1, true, 2, -3, 3}, {24, false, 37, -72, 1},
               {-24, true, 37, -72, 1}, {12, false, 19, -36, 3}, {12, true, 19, -36, 1}};
  for (const Case& c : cases) {
    recorder->ClearCalls();
    ASSERT_TRUE(c.vertical ? GaussianBlurPassV(device, dest, source, c.sigma) : GaussianBlurPassH(device, dest, source, c.sigma));
    const auto groups = Groups(recorder);
    ASSERT_EQ(groups.size(), c.groups) << c.sigma;
    const GaussianKernel kernel = MakeGaussianKernel(c.sigma);
    const float d = 1.0f / (c.vertical ? 64 : 128);
    double sum = 0;
    for (size_t g = 0; g < groups.size(); ++g)
      for (int j = 0; j < 4; ++j) {
        const int tap = c.firstTap + static_cast<int>(g) * 4 + j;
        const float* vc = groups[g].vc[j];
        EXPECT_FLOAT_EQ(vc[c.vertical ? 1 : 0], tap * d) << c.sigma << " tap " << tap;
        EXPECT_EQ(vc[c.vertical ? 0 : 1], 0.0f);
        const float w = std::abs(tap) <= kernel.radius ? kernel.weights[std::abs(tap)] / kernel.total : 0.0f;
        for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(groups[g].pc[j][i], w) << c.sigma << " tap " << tap;
        sum += groups[g].pc[j][0];
        EXPECT_EQ(groups[g].draws, c.draws) << c.sigma;
        // The clamp box is the source's picture.
        EXPECT_EQ(groups[g].vc[4][0], 0.0f);
        EXPECT_FLOAT_EQ(groups[g].vc[5][0], 100.0f / 128);
        EXPECT_FLOAT_EQ(groups[g].vc[5][1], 50.0f / 64);
      }
    EXPECT_NEAR(sum, 1.0, 1e-5) << c.sigma;
    // The first group writes (one, zero), the later ones add (one, one).
    EXPECT_EQ(Count(recorder, "SetRenderState(20, 1)"), 1) << c.sigma;
    EXPECT_EQ(Count(recorder, "SetRenderState(20, 2)"), static_cast<int>(c.groups) - 1) << c.sigma;
  }
}

TEST_F(BlurTest, AnImpulseBlursIntoASeparableGaussian) {
  CD3DDevice* device = MakeTransitionDevice();
  ASSERT_NE(device, nullptr);
  constexpr int w = 64, h = 48, cx = 30, cy = 20;
  constexpr double sigma = 2.5;
  CD3DPoolTexture* a = Target(device, w, h);
  CD3DPoolTexture* b = Target(device, w, h);
  ASSERT_TRUE(a->FillRect(0xFF000000, {0, 0, w, h}));
  ASSERT_TRUE(a->FillRect(0xFFFFFFFF, {cx, cy, cx + 1, cy + 1}));
  ASSERT_TRUE(GaussianBlurPassH(device, b, a, sigma));
  ASSERT_TRUE(GaussianBlurPassV(device, a, b, sigma));
  const auto pixels = Read(a);
  ASSERT_EQ(pixels.size(), static_cast<size_t>(w * h));
  // The normalised, three-sigma Gaussian along each axis.
  const int n = static_cast<int>(3 * sigma);
  double total = 0;
  for (int i = -n; i <= n; ++i) total += std::exp(-i * i / (2 * sigma * sigma));
  auto g = [&](int i) { return std::abs(i) > n ? 0.0 : std::exp(-i * i / (2 * sigma * sigma)) / total; };
  int worst = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const double want = 255.0 * g(x - cx) * g(y - cy);
      for (int shift : {0, 8, 16}) {
        const int got = static_cast<int>((pixels[y * w + x] >> shift) & 0xFF);
        worst = std::max(worst, static_cast<int>(std::lround(std::fabs(got - want) + 0.49)));
        ASSERT_NEAR(got, want, 1.0) << x << "," << y;
      }
    }
  EXPECT_LE(worst, 1);
}

TEST_F(BlurTest, FromTextureStretchesThenBlursAcross) {
  CD3DDevice* device = MakeTransitionDevice();
  ASSERT_NE(device, nullptr);
  // A 16 x 8 picture, left half one colour and right half another, into 64 x 32.
  CD3DPoolTexture* picture = Target(device, 16, 8);
  ASSERT_TRUE(picture->FillRect(0xFF306090, {0, 0, 8, 8}));
  ASSERT_TRUE(picture->FillRect(0xFF90C030, {8, 0, 16, 8}));
  CTextureSingleInD3DWrapperNonOwner source;
  source.Attach(picture);
  CD3DPoolTexture* dest = Target(device, 64, 32);
  ASSERT_TRUE(GaussianBlurFromTexture(device, dest, &source, 2.0));
  const auto pixels = Read(dest);
  ASSERT_EQ(pixels.size(), 64u * 32u);
  // Far from the seam each half keeps its colour; across it the blur makes a ramp.
  EXPECT_EQ(pixels[16 * 64 + 10] & 0xFFFFFF, 0x306090u);
  EXPECT_EQ(pixels[16 * 64 + 54] & 0xFFFFFF, 0x90C030u);
  int previous = 0;
  for (int x = 26; x < 38; ++x) {
    const int red = static_cast<int>((pixels[16 * 64 + x] >> 16) & 0xFF);
    EXPECT_GE(red, previous) << x;
    previous = red;
  }
  const int mid = static_cast<int>((pixels[16 * 64 + 32] >> 16) & 0xFF);
  EXPECT_GT(mid, 0x30 + 8);
  EXPECT_LT(mid, 0x90 - 8);
  // A missing source is refused.
  EXPECT_FALSE(GaussianBlurFromTexture(device, dest, nullptr, 2.0));
}

TEST_F(BlurTest, APassPutsTheDeviceStateBack) {
  CD3DDevice* device = MakeTransitionDevice();
  ASSERT_NE(device, nullptr);
  CD3DPoolTexture* source = Target(device, 32, 32);
  CD3DPoolTexture* dest = Target(device, 32, 32);
  device->EnableLight(true);
  device->EnableAlphaBlend(false);
  device->SetRenderState(D3DCULL_CCW);
  CD3DViewport viewport;
  viewport.SetPosition(10, 20);
  viewport.Width = 300;
  viewport.Height = 200;
  device->SetViewport(&viewport);
  IDirect3DSurface8* before = device->GetRenderTargetSurface();
  ASSERT_TRUE(GaussianBlurPassH(device, dest, source, 3.0));
  IDirect3DSurface8* after = device->GetRenderTargetSurface();
  EXPECT_EQ(after, before);
  before->Release();
  after->Release();
  EXPECT_TRUE(device->IsLightEnabled());
  EXPECT_FALSE(device->IsAlphaBlendEnabled());
  EXPECT_EQ(device->GetRenderState(), D3DCULL_CCW);
  const CD3DViewport now = device->GetViewport();
  EXPECT_EQ(now.X, 10u);
  EXPECT_EQ(now.Y, 20u);
  EXPECT_EQ(now.Width, 300u);
  EXPECT_EQ(now.Height, 200u);
  EXPECT_EQ(device->GetPixelShader(), 0u);
  for (DWORD stage = 0; stage < 4; ++stage) EXPECT_EQ(device->GetTexture(stage), nullptr) << stage;

  // Without four stages the pass refuses and touches nothing.
  CDirect3D8Manager::GetInstance().Finalize(graphics3dtest::kWindow);
  platform::GetProfile().textureBlendStages = 2;
  m_Pool.clear();
  device = MakeTransitionDevice();
  ASSERT_NE(device, nullptr);
  source = Target(device, 32, 32);
  dest = Target(device, 32, 32);
  auto* recorder = Record(device);
  EXPECT_FALSE(GaussianBlurPassV(device, dest, source, 3.0));
  EXPECT_FALSE(GaussianBlurPassH(device, dest, nullptr, 3.0));
  EXPECT_TRUE(CallsOf(recorder).empty());
}

TEST_F(BlurTest, TheTransitionHalfWayBlursBothScenesAlikeAndFadesTheNewOneIn) {
  CD3DDevice* device = MakeTransitionDevice();
  ASSERT_NE(device, nullptr);
  CTextureSingleInD3DWrapperNonOwner oldScene, newScene;
  oldScene.Attach(SceneTexture(device, 0xFF204080));
  newScene.Attach(SceneTexture(device, 0xFFE0C0A0));
  auto* recorder = Record(device);
  CTrans3DBlur1 blur;
  ASSERT_TRUE(blur.DrawBoth(device, &oldScene, &newScene, 512));
  // Sigma 12 for both: radius 36, 73 taps, 19 groups each.
  const auto groups = Groups(recorder);
  ASSERT_EQ(groups.size(), 38u);
  for (const Group& g : groups) EXPECT_EQ(g.draws, 3);  // 200 pixels wide: room for both borders
  for (size_t g : {size_t{0}, size_t{19}}) EXPECT_FLOAT_EQ(groups[g].vc[0][0], -36.0f / 256) << g;
  // The two stretched results: the old one opaque, the new one at alpha 128 over it.
  const auto quads = Quads(recorder, 256, 256);
  ASSERT_GE(quads.size(), 2u);
  const DrawnQuad& last = quads.back();
  const DrawnQuad& before = quads[quads.size() - 2];
  EXPECT_EQ(before.color, 0xFFFFFFFFu);
  EXPECT_EQ(last.color, 0x80FFFFFFu);
  EXPECT_EQ(last.right, static_cast<float>(kScreenWidth));
  EXPECT_EQ(last.srcRight, static_cast<float>(kScreenWidth / 4));
}

TEST_F(BlurTest, WithTwoStagesTheTransitionsSqueezeAndStretch) {
  platform::GetProfile().textureBlendStages = 2;
  CD3DDevice* device = MakeTransitionDevice();
  ASSERT_NE(device, nullptr);
  CTextureSingleInD3DWrapperNonOwner oldScene, newScene;
  oldScene.Attach(SceneTexture(device, 0xFF204080));
  newScene.Attach(SceneTexture(device, 0xFFE0C0A0));
  struct Case {
    ITrans3DBase* t;
    float oldW, oldH, newW, newH;
  };
  CTrans3DBlur1 b1;
  CTrans3DBlur2 b2;
  CTrans3DBlur3 b3;
  // At progress 8 the old scene is squeezed by 1, the new one by 127.
  const Case cases[] = {{&b1, 800, 600, 800 / 127, 600},
                        {&b2, 800, 600, 800, 600 / 127},
                        {&b3, 800, 600, 800 / 127, 600 / 127}};
  for (const Case& c : cases) {
    auto* recorder = Record(device);
    ASSERT_TRUE(c.t->DrawBoth(device, &oldScene, &newScene, 8));
    EXPECT_EQ(Count(recorder, "DrawPrimitive("), 0);
    const auto q = Quads(recorder);
    ASSERT_EQ(q.size(), 4u);
    EXPECT_EQ(q[0].right, c.oldW);
    EXPECT_EQ(q[0].bottom, c.oldH);
    EXPECT_EQ(q[1].right, c.newW);
    EXPECT_EQ(q[1].bottom, c.newH);
    // Stretched back over the screen, the new scene at alpha 8 / 4.
    EXPECT_EQ(q[3].srcRight, c.newW);
    EXPECT_EQ(q[3].right, 800.0f);
    EXPECT_EQ(q[3].color, 0x02FFFFFFu);
    EXPECT_EQ(Count(recorder, "CopyRects("), 2);
  }
}

}  // namespace
}  // namespace transitiontest
