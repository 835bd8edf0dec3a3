// The rasteriser's specialised loops (tap-sum programs, the additive blend, the sampling shortcuts) stand
// in for its general interpreter, sampler and blend formula, and must give the same bytes: every draw here
// runs both ways and the two pictures are compared whole.

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/d3d8/shader_program.h"
#include "platform/testing/d3d8_hooks.h"
#include "platform/testing/device_fixture.h"

using d3dtest::Assemble;

namespace {

constexpr int kW = 101, kH = 13;     // two spans a row, the second with a ragged end

// Four taps, each the vertex's coordinate moved by c_k and held to the box [c4, c5], as the blur passes
// make them.
const char kTapVs[] =
    "vs.1.0\n"
    "mov oPos, v0\n"
    "add r0, v1, c0\nmax r0, r0, c4\nmin oT0, r0, c5\n"
    "add r1, v1, c1\nmax r1, r1, c4\nmin oT1, r1, c5\n"
    "add r2, v1, c2\nmax r2, r2, c4\nmin oT2, r2, c5\n"
    "add r3, v1, c3\nmax r3, r3, c4\nmin oT3, r3, c5\n";
const char kFourTaps[] =
    "ps.1.0\n"
    "tex t0\ntex t1\ntex t2\ntex t3\n"
    "mul r0, t0, c0\n"
    "mad r0, t1, c1, r0\n"
    "mad r0, t2, c2, r0\n"
    "mad r0, t3, c3, r0\n";
const char kTwoTapsSwapped[] =
    "ps.1.1\n"
    "tex t0\ntex t1\n"
    "mul r0, c2, t1\n"
    "mad r0, c3, t0, r0\n";
const char kOneTap[] = "ps.1.0\ntex t2\nmul r0, t2, c1\n";
const char kRuleFade[] =
    "ps.1.0\ntex t0\ntex t1\nsub r1.a, c0, t1\nadd_sat r1.a, r1, c0\nmov r0.rgb, t0\n+mov r0.a, 1-r1\n";

platform::d3d8::ShaderProgram Decode(const char* text) {
  const auto tokens = Assemble(text);
  platform::d3d8::ShaderProgram program;
  std::string error;
  EXPECT_TRUE(platform::d3d8::DecodeShader(tokens.data(), true, &program, &error)) << text << error;
  return program;
}

// The specialised loops each way they can be taken here.
constexpr platform::RasterPaths kFastPaths[] = {platform::RasterPaths::kBaseline, platform::RasterPaths::kWide256,
                                               platform::RasterPaths::kAll};
const char* PathsName(platform::RasterPaths paths) {
  return paths == platform::RasterPaths::kAll ? "all" : paths == platform::RasterPaths::kWide256 ? "AVX2" : "baseline";
}

TEST(TapSumForm, FoundOnlyInPlainWeightedSums) {
  struct Case {
    const char* text;
    int taps;  // 0: not the form
  } cases[] = {
      {kFourTaps, 4},
      {kTwoTapsSwapped, 2},
      {kOneTap, 1},
      {"ps.1.0\ntex t0\nmul_sat r0, t0, c0\n", 0},              // saturated
      {"ps.1.0\ntex t0\nmul_x2 r0, t0, c0\n", 0},               // shifted
      {"ps.1.0\ntex t0\nmul r0, 1-t0, c0\n", 0},                // source modifier
      {"ps.1.0\ntex t0\nmul r0.rgb, t0, c0\n", 0},              // partial mask
      {"ps.1.0\ntex t0\nmul r0, t0, t0\n", 0},                  // no weight
      {"ps.1.0\ntex t0\nmul r0, t1, c0\n", 0},                  // t1 still holds its coordinates
      {"ps.1.0\ntex t0\ntex t1\nmul r0, t0, c0\nadd r0, t1, r0\n", 0},
      {"ps.1.0\ntex t0\ntex t1\nmul r1, t0, c0\nmad r0, t1, c1, r1\n", 0},
      {kRuleFade, 0},
      {"ps.1.4\ntexld r0, t0\nmul r0, r0, c0\n", 0},
  };
  for (const Case& c : cases) {
    const auto program = Decode(c.text);
    EXPECT_EQ(program.tapSum, c.taps > 0) << c.text;
    if (program.tapSum) {
      EXPECT_EQ(program.tapSumForm.taps, c.taps) << c.text;
    }
  }
  const auto swapped = Decode(kTwoTapsSwapped);
  EXPECT_EQ(swapped.tapSumForm.stage[0], 1);
  EXPECT_EQ(swapped.tapSumForm.constant[0], 2);
  EXPECT_EQ(swapped.tapSumForm.stage[1], 0);
  EXPECT_EQ(swapped.tapSumForm.constant[1], 3);
}

// How the taps are laid over the texture.
struct Layout {
  const char* name;
  float uSpan, vSpan;    // texture extent of the quad, in texels
  float uShift, vShift;  // texels added to every coordinate
  float tapStep;         // texels between taps
  bool vertical;         // taps down rather than across
  bool tightBox;         // taps held to the quad's own extent (squeezed near its ends) or left free
  DWORD address;
};

const Layout kLayouts[] = {
    {"texel centres", kW, kH, 0, 0, 1, false, false, D3DTADDRESS_CLAMP},
    {"between texels", kW, kH, 0.3f, 0.6f, 1, false, false, D3DTADDRESS_CLAMP},
    {"vertical taps held", kW, kH, 0, 0.25f, 3, true, true, D3DTADDRESS_CLAMP},
    // Inside the texture across every row, past its top and bottom on the first and last rows.
    {"vertical taps free", kW, kH, 0, 0.25f, 3, true, false, D3DTADDRESS_CLAMP},
    {"across taps held", kW, kH, 0, 0.21f, 9, false, true, D3DTADDRESS_CLAMP},
    {"squeezed", 60, 5, 0.1f, 0, 2, false, false, D3DTADDRESS_CLAMP},
    // Inside the texture on the first span of each row, one texel past its right edge on the last.
    {"past the right edge only", kW, kH, 26, 0, 1, false, false, D3DTADDRESS_CLAMP},
    {"wrapped past the edges", kW, kH, 90, 12, 20, false, false, D3DTADDRESS_WRAP},
};

// The weights (c0..c3), each row one tap's r, g, b, a.
struct Weights {
  const char* name;
  float c[4][4];
};

const Weights kWeights[] = {
    {"a normalised kernel", {{0.1f, 0.1f, 0.1f, 0.1f}, {0.4f, 0.4f, 0.4f, 0.4f}, {0.3f, 0.3f, 0.3f, 0.3f}, {0.2f, 0.2f, 0.2f, 0.2f}}},
    {"over one", {{1, 1, 1, 1}, {0.7f, 0.5f, 1, 0.9f}, {1, 1, 1, 1}, {0.25f, 0.5f, 0.75f, 1}}},
    // Partial sums pass 1 or -1 on the way though the whole weights add up to no more than 1.
    {"mixed signs", {{0.6f, -0.6f, 0.9f, 0.5f}, {0.6f, -0.6f, 0.4f, 0.5f}, {-0.4f, 0.5f, -0.9f, -0.6f}, {-0.7f, 0.6f, 0.3f, 0.3f}}},
    {"out of range", {{0.9f, -0.4f, 0.2f, 1}, {-1, 0.8f, 0.3f, -0.2f}, {0.5f, 0.5f, -0.7f, 0.6f}, {2, -3, 0.1f, 0.4f}}},
};

// Filters, formats and blending.
struct Output {
  const char* name;
  DWORD filter0, filterRest;
  D3DFORMAT texture, target;
  int texW, texH;
  DWORD src, dst;  // 0: no blending
};

const Output kOutputs[] = {
    {"point, stored", D3DTEXF_POINT, D3DTEXF_POINT, D3DFMT_A8R8G8B8, D3DFMT_A8R8G8B8, 128, 16, 0, 0},
    {"first stage filtered, added", D3DTEXF_LINEAR, D3DTEXF_POINT, D3DFMT_A8R8G8B8, D3DFMT_A8R8G8B8, 128, 16,
     D3DBLEND_ONE, D3DBLEND_ONE},
    {"filtered, opaque formats, sides not powers of two, added", D3DTEXF_LINEAR, D3DTEXF_LINEAR, D3DFMT_X8R8G8B8,
     D3DFMT_X8R8G8B8, 120, 14, D3DBLEND_ONE, D3DBLEND_ONE},
    {"16-bit texels and target, alpha blended", D3DTEXF_LINEAR, D3DTEXF_POINT, D3DFMT_R5G6B5, D3DFMT_R5G6B5, 128, 16,
     D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA},
};

class RasterPathsTest : public d3dtest::DeviceTest {
 protected:
  void TearDown() override {
    platform::CompareRasterPathsForTesting(false);
    platform::UseRasterPathsForTesting(platform::RasterPaths::kAll);
    d3dtest::DeviceTest::TearDown();
  }

  // Texels of every value, seeded so each run draws the same.
  template <typename Pixel>
  std::vector<Pixel> Noise(size_t count, uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<Pixel> out(count);
    for (Pixel& p : out) p = static_cast<Pixel>(random());
    return out;
  }

  IDirect3DTexture8* Texture(const Output& output, uint32_t seed) {
    const size_t count = static_cast<size_t>(output.texW) * output.texH;
    if (output.texture == D3DFMT_R5G6B5)
      return MakeTexture(output.texW, output.texH, output.texture, Noise<uint16_t>(count, seed));
    return MakeTexture(output.texW, output.texH, output.texture, Noise<uint32_t>(count, seed));
  }

  // The back buffer as bytes, whatever its format.
  std::vector<uint8_t> Bytes() {
    IDirect3DSurface8* bb = nullptr;
    EXPECT_EQ(device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &bb), D3D_OK);
    D3DSURFACE_DESC desc;
    bb->GetDesc(&desc);
    const size_t row = desc.Format == D3DFMT_R5G6B5 ? kW * 2 : kW * 4;
    D3DLOCKED_RECT lr;
    EXPECT_EQ(bb->LockRect(&lr, nullptr, D3DLOCK_READONLY), D3D_OK);
    std::vector<uint8_t> out(row * kH);
    for (int y = 0; y < kH; ++y) std::memcpy(&out[y * row], static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch, row);
    bb->UnlockRect();
    bb->Release();
    return out;
  }

  // Fills the back buffer with seeded noise (what the blend reads), draws, reads it back.
  std::vector<uint8_t> Draw(DWORD pixelShader, const Layout& layout, const Output& output) {
    IDirect3DSurface8* bb = nullptr;
    EXPECT_EQ(device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &bb), D3D_OK);
    D3DLOCKED_RECT lr;
    EXPECT_EQ(bb->LockRect(&lr, nullptr, 0), D3D_OK);
    std::mt19937 random(7);
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < lr.Pitch / 4; ++x) {
        const uint32_t v = static_cast<uint32_t>(random());
        std::memcpy(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch + x * 4, &v, 4);
      }
    bb->UnlockRect();
    bb->Release();
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, output.src != 0);
    if (output.src != 0) {
      device->SetRenderState(D3DRS_SRCBLEND, output.src);
      device->SetRenderState(D3DRS_DESTBLEND, output.dst);
    }
    device->SetPixelShader(pixelShader);
    for (DWORD s = 0; s < 4; ++s) {
      device->SetTextureStageState(s, D3DTSS_ADDRESSU, layout.address);
      device->SetTextureStageState(s, D3DTSS_ADDRESSV, layout.address);
      const DWORD filter = s == 0 ? output.filter0 : output.filterRest;
      device->SetTextureStageState(s, D3DTSS_MINFILTER, filter);
      device->SetTextureStageState(s, D3DTSS_MAGFILTER, filter);
    }
    // A clip-space quad over the whole target, pixel centres on texel centres before the shifts.
    const float tw = static_cast<float>(kW), th = static_cast<float>(kH);
    const float texW = static_cast<float>(output.texW), texH = static_cast<float>(output.texH);
    const float u0 = layout.uShift / texW, v0 = layout.vShift / texH;
    const float u1 = u0 + layout.uSpan / texW, v1 = v0 + layout.vSpan / texH;
    const float quad[4][5] = {{-1 - 1 / tw, 1 + 1 / th, 0, u0, v0},
                              {1 - 1 / tw, 1 + 1 / th, 0, u1, v0},
                              {-1 - 1 / tw, -1 + 1 / th, 0, u0, v1},
                              {1 - 1 / tw, -1 + 1 / th, 0, u1, v1}};
    float vc[6][4] = {};
    for (int k = 0; k < 4; ++k) {
      const float offset = static_cast<float>(k - 1) * layout.tapStep;
      vc[k][layout.vertical ? 1 : 0] = offset / (layout.vertical ? texH : texW);
    }
    if (layout.tightBox) {
      vc[4][0] = u0, vc[4][1] = v0, vc[5][0] = u1, vc[5][1] = v1;
    } else {
      vc[4][0] = vc[4][1] = -100.0f;
      vc[5][0] = vc[5][1] = 100.0f;
    }
    EXPECT_EQ(device->SetVertexShaderConstant(0, vc, 6), D3D_OK);
    EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, 20), D3D_OK);
    return Bytes();
  }

  DWORD VertexShader() {
    const std::vector<DWORD> declaration = {D3DVSD_STREAM(0), D3DVSD_REG(0, D3DVSDT_FLOAT3),
                                            D3DVSD_REG(1, D3DVSDT_FLOAT2), D3DVSD_END()};
    const auto tokens = Assemble(kTapVs);
    DWORD handle = 0;
    EXPECT_EQ(device->CreateVertexShader(declaration.data(), tokens.data(), &handle, 0), D3D_OK);
    return handle;
  }
};

TEST_F(RasterPathsTest, SpecialisedLoopsDrawAsTheGeneralOnes) {
  struct Program {
    const char* name;
    const char* text;  // null: the fixed-function stage 0 (texture times white)
  } programs[] = {{"four taps", kFourTaps}, {"two taps, operands swapped", kTwoTapsSwapped}, {"one tap", kOneTap},
                  {"fixed function", nullptr}};
  for (const Output& output : kOutputs) {
    MakeDevice(kW, kH, output.target);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    IDirect3DTexture8* a = Texture(output, 1);
    IDirect3DTexture8* b = Texture(output, 2);
    for (DWORD s = 0; s < 4; ++s) device->SetTexture(s, s % 2 == 0 ? a : b);
    ASSERT_EQ(device->SetVertexShader(VertexShader()), D3D_OK);
    for (const Program& program : programs) {
      DWORD ps = 0;
      if (program.text) {
        const auto tokens = Assemble(program.text);
        ASSERT_EQ(device->CreatePixelShader(tokens.data(), &ps), D3D_OK);
      }
      for (const Weights& weights : kWeights) {
        ASSERT_EQ(device->SetPixelShaderConstant(0, weights.c, 4), D3D_OK);
        for (const Layout& layout : kLayouts) {
          SCOPED_TRACE(std::string(output.name) + " / " + program.name + " / " + weights.name + " / " + layout.name);
          platform::UseRasterPathsForTesting(platform::RasterPaths::kGeneral);
          const auto general = Draw(ps, layout, output);
          for (const auto paths : kFastPaths) {
            platform::UseRasterPathsForTesting(paths);
            const auto fast = Draw(ps, layout, output);
            ASSERT_EQ(general.size(), fast.size());
            size_t differ = 0, first = 0;
            for (size_t i = 0; i < fast.size(); ++i)
              if (fast[i] != general[i] && differ++ == 0) first = i;
            EXPECT_EQ(differ, 0u) << PathsName(paths)
                                  << " loops, first at byte " << first << ": " << int{fast[first]} << " for "
                                  << int{general[first]};
          }
        }
      }
      device->SetPixelShader(0);
      if (ps) device->DeletePixelShader(ps);
    }
    for (DWORD s = 0; s < 4; ++s) device->SetTexture(s, nullptr);
    a->Release();
    b->Release();
  }
}

// A whole blur pass as the engine draws it, held back and drawn as one batch: groups of four taps at
// whole-texel offsets along one axis, each group drawn as three strips (the two ends, where the box squeezes
// the taps, and the middle), the first group stored and the others added. The texture is larger than the
// picture, the picture sits a fraction of a texel off the pixel centres (so the filtered first tap blends
// every texel with its neighbours), sides are odd, and the taps reach past every edge. The texture is then
// changed and the pass drawn again: nothing of the first pass's texels may show in the second.
TEST_F(RasterPathsTest, ABlurPassBatchedOverOddSizesDrawsAsTheGeneralLoops) {
  struct Case {
    const char* name;
    int texW, texH;
    D3DFORMAT format;
    DWORD address, filter0, filterRest;
    bool vertical;
    int radius;  // taps from -radius to radius
    bool mixedSigns;
  } cases[] = {
      {"across, first tap filtered", 128, 16, D3DFMT_A8R8G8B8, D3DTADDRESS_CLAMP, D3DTEXF_LINEAR, D3DTEXF_POINT, false, 9,
       false},
      {"down, first tap filtered", 128, 16, D3DFMT_A8R8G8B8, D3DTADDRESS_CLAMP, D3DTEXF_LINEAR, D3DTEXF_POINT, true, 5,
       false},
      {"across, all filtered, wrapped, odd texture, mixed signs", 105, 15, D3DFMT_X8R8G8B8, D3DTADDRESS_WRAP,
       D3DTEXF_LINEAR, D3DTEXF_LINEAR, false, 6, true},
      {"down, all filtered, wrapped, odd texture", 103, 17, D3DFMT_A8R8G8B8, D3DTADDRESS_WRAP, D3DTEXF_LINEAR,
       D3DTEXF_LINEAR, true, 4, false},
      {"down, points, odd texture", 103, 17, D3DFMT_X8R8G8B8, D3DTADDRESS_CLAMP, D3DTEXF_POINT, D3DTEXF_POINT, true, 7,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MakeDevice(kW, kH, D3DFMT_A8R8G8B8);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    const size_t count = static_cast<size_t>(c.texW) * c.texH;
    IDirect3DTexture8* texture = MakeTexture(static_cast<UINT>(c.texW), static_cast<UINT>(c.texH), c.format,
                                             Noise<uint32_t>(count, 3));
    ASSERT_NE(texture, nullptr);
    for (DWORD s = 0; s < 4; ++s) {
      device->SetTexture(s, texture);
      device->SetTextureStageState(s, D3DTSS_ADDRESSU, c.address);
      device->SetTextureStageState(s, D3DTSS_ADDRESSV, c.address);
      const DWORD filter = s == 0 ? c.filter0 : c.filterRest;
      device->SetTextureStageState(s, D3DTSS_MINFILTER, filter);
      device->SetTextureStageState(s, D3DTSS_MAGFILTER, filter);
    }
    ASSERT_EQ(device->SetVertexShader(VertexShader()), D3D_OK);
    const auto tokens = Assemble(kFourTaps);
    DWORD ps = 0;
    ASSERT_EQ(device->CreatePixelShader(tokens.data(), &ps), D3D_OK);
    ASSERT_EQ(device->SetPixelShader(ps), D3D_OK);

    const float tw = static_cast<float>(kW), th = static_cast<float>(kH);
    const float texW = static_cast<float>(c.texW), texH = static_cast<float>(c.texH);
    // The picture: one texel a pixel from the texture's corner, its corner 0.39 and 0.29 of a pixel before the
    // first pixel centre (so a filtered tap there reaches one texel before the texture), the taps held to it.
    const float u1 = kW / texW, v1 = kH / texH;
    auto corner = [&](float fx, float fy, float* out) {
      out[0] = -1 + 2 * (fx * kW - 0.39f) / tw;
      out[1] = 1 - 2 * (fy * kH - 0.29f) / th;
      out[2] = 0;
      out[3] = u1 * fx;
      out[4] = v1 * fy;
    };
    const int length = c.vertical ? kH : kW;
    const float cut = static_cast<float>(c.radius + 1) / static_cast<float>(length);
    const float cuts[4] = {0.0f, std::min(cut, 0.5f), std::max(1.0f - cut, 0.5f), 1.0f};
    const float groups = static_cast<float>((2 * c.radius + 1 + 3) / 4);
    auto pass = [&]() {
      bool first = true;
      for (int k = -c.radius; k <= c.radius; k += 4) {
        float vc[6][4] = {};
        float pc[4][4] = {};
        for (int j = 0; j < 4; ++j) {
          vc[j][c.vertical ? 1 : 0] = static_cast<float>(k + j) / (c.vertical ? texH : texW);
          // The first tap weighs most, so that a texel of it one step off shows in the sum.
          const float positive[4] = {0.5f, 0.2f, 0.15f, 0.15f}, mixed[4] = {0.9f, -0.4f, 0.3f, -0.3f};
          const float w = k + j <= c.radius ? (c.mixedSigns ? mixed[j] : positive[j]) / groups : 0.0f;
          for (float& v : pc[j]) v = w;
        }
        vc[5][0] = u1, vc[5][1] = v1;
        EXPECT_EQ(device->SetVertexShaderConstant(0, vc, 6), D3D_OK);
        EXPECT_EQ(device->SetPixelShaderConstant(0, pc, 4), D3D_OK);
        device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
        device->SetRenderState(D3DRS_DESTBLEND, first ? D3DBLEND_ZERO : D3DBLEND_ONE);
        first = false;
        for (int strip = 0; strip < 3; ++strip) {
          float quad[4][5];
          const float a = cuts[strip], b = cuts[strip + 1];
          if (c.vertical) {
            corner(0, a, quad[0]), corner(1, a, quad[1]), corner(0, b, quad[2]), corner(1, b, quad[3]);
          } else {
            corner(a, 0, quad[0]), corner(b, 0, quad[1]), corner(a, 1, quad[2]), corner(b, 1, quad[3]);
          }
          EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, 20), D3D_OK);
        }
      }
      return Bytes();
    };
    auto compare = [&](const char* when) {
      SCOPED_TRACE(when);
      platform::UseRasterPathsForTesting(platform::RasterPaths::kGeneral);
      const auto general = pass();
      for (const auto paths : kFastPaths) {
        platform::UseRasterPathsForTesting(paths);
        const auto fast = pass();
        size_t differ = 0, first = 0;
        for (size_t i = 0; i < fast.size(); ++i)
          if (fast[i] != general[i] && differ++ == 0) first = i;
        EXPECT_EQ(differ, 0u) << PathsName(paths)
                              << " loops, first at pixel " << first / 4 % kW << ", " << first / 4 / kW;
      }
    };
    compare("first texels");
    // New texels under a lock: the next batch must read them, not rows kept from the last.
    D3DLOCKED_RECT lr;
    ASSERT_EQ(texture->LockRect(0, &lr, nullptr, 0), D3D_OK);
    const auto fresh = Noise<uint32_t>(count, 4);
    for (int y = 0; y < c.texH; ++y)
      std::memcpy(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch, &fresh[static_cast<size_t>(y) * c.texW],
                  static_cast<size_t>(c.texW) * 4);
    texture->UnlockRect(0);
    compare("texels changed");
    device->SetPixelShader(0);
    device->DeletePixelShader(ps);
    for (DWORD s = 0; s < 4; ++s) device->SetTexture(s, nullptr);
    texture->Release();
  }
}

}  // namespace

// With the paths compared, each batch is drawn again by every path the processor runs from the same pixels
// and the target is left as the path in use draws it: a blended draw over noise gives the bytes it gives
// without the comparison, whichever path is in use, and every path is counted for every batch.
TEST_F(RasterPathsTest, ComparingThePathsLeavesTheTargetAsThePathInUseDrawsIt) {
  const Output& output = kOutputs[3];  // 16-bit texels and target, alpha blended
  MakeDevice(kW, kH, output.target);
  device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  IDirect3DTexture8* texture = Texture(output, 1);
  for (DWORD s = 0; s < 4; ++s) device->SetTexture(s, texture);
  ASSERT_EQ(device->SetVertexShader(VertexShader()), D3D_OK);
  const auto tokens = Assemble(kFourTaps);
  DWORD ps = 0;
  ASSERT_EQ(device->CreatePixelShader(tokens.data(), &ps), D3D_OK);
  ASSERT_EQ(device->SetPixelShaderConstant(0, kWeights[0].c, 4), D3D_OK);
  const std::vector<platform::RasterPaths> paths = platform::RasterPathsThisProcessorRuns();
  ASSERT_GE(paths.size(), 2u);
  EXPECT_EQ(paths[0], platform::RasterPaths::kGeneral);
  for (const auto inUse : {platform::RasterPaths::kAll, platform::RasterPaths::kGeneral, platform::RasterPaths::kBaseline}) {
    SCOPED_TRACE(inUse == platform::RasterPaths::kGeneral ? "general" : PathsName(inUse));
    platform::UseRasterPathsForTesting(inUse);
    const auto alone = Draw(ps, kLayouts[1], output);
    platform::CompareRasterPathsForTesting(true);
    const auto compared = Draw(ps, kLayouts[1], output);
    platform::CompareRasterPathsForTesting(false);
    EXPECT_EQ(compared, alone);
    const platform::RasterPathComparison tally = platform::RasterPathComparisonForTesting();
    EXPECT_GE(tally.batches, 1u);
    for (const auto p : paths) {
      EXPECT_EQ(tally.compared[static_cast<size_t>(p)], tally.batches);
      EXPECT_EQ(tally.differing[static_cast<size_t>(p)], 0u) << tally.firstDifference;
    }
  }
  device->SetPixelShader(0);
  device->DeletePixelShader(ps);
  for (DWORD s = 0; s < 4; ++s) device->SetTexture(s, nullptr);
  texture->Release();
}
