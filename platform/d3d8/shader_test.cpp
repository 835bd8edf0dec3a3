// The assembler and the shader paths of the rasteriser, on the engine's six shader texts with small
// cases worked out by hand.

#include <cstring>
#include <vector>

#include "platform/testing/device_fixture.h"

using d3dtest::Assemble;

namespace {

const char kRuleFadeVs[] = "vs.1.0\nmov oPos, v0\nmov oT0, v1\nmov oT1, v1\n";
const char kRuleFadePs[] =
    "ps.1.0\n"
    "tex t0\n"
    "tex t1\n"
    "sub r1.a, c0, t1\n"
    "add_sat r1.a, r1, c0\n"
    "mov r0.rgb, t0\n"
    "+mov r0.a, 1-r1\n";
// Constants c0 to c3 are the offsets of the four taps, and c4 and c5 the low and high corners of
// the box. Each sum is built in a temporary, because max and min must read it back before the
// result goes to the output register.
const char kBlurVs[] =
    "vs.1.0\n"
    "mov oPos, v0\n"
    "add r0, v1, c0\nmax r0, r0, c4\nmin oT0, r0, c5\n"
    "add r1, v1, c1\nmax r1, r1, c4\nmin oT1, r1, c5\n"
    "add r2, v1, c2\nmax r2, r2, c4\nmin oT2, r2, c5\n"
    "add r3, v1, c3\nmax r3, r3, c4\nmin oT3, r3, c5\n";
// This has the form FindTapSumForm accepts: four taps from stages 0 to 3, weighted by c0 to c3.
// The blur test therefore covers a program that decoding marks as a tap sum.
const char kBlurPs[] =
    "ps.1.0\n"
    "tex t0\ntex t1\ntex t2\ntex t3\n"
    "mul r0, t0, c0\n"
    "mad r0, t1, c1, r0\n"
    "mad r0, t2, c2, r0\n"
    "mad r0, t3, c3, r0\n";
// Tabs separate the operands here, so the assembler has to take them as it takes spaces.
const char kNoiseVs[] = "vs.1.0\nmov\toPos,\tv0\nmov\toT0,\tv1\nmov\toT1,\tv2\n";
// The first phase computes the coordinate and the second samples the picture with it. r1 becomes
// t0 plus c0 times the noise expanded to -1..1. Each cmp picks its second source where the first
// is at least 0 and its third elsewhere, per component: the first swaps in c1 - c3 when the
// coordinate exceeds c1, the second swaps in c2 when it is negative.
const char kNoisePs[] =
    "ps.1.4\n"
    "texcrd r0.rgb, t0.xyz\n"
    "texld r1, t1\n"
    "mad r1.rgb, c0, r1_bx2, r0\n"
    "sub r0.rgb, c1, r1\n"
    "sub r2.rgb, c1, c3\n"
    "cmp r1.rgb, r0, r1, r2\n"
    "cmp r1.rgb, r1, r1, c2\n"
    "phase\n"
    "texld r0, r1\n";

// Helpers that create shaders and vertex buffers and check each call on the way. They use EXPECT
// because gtest's ASSERT macros cannot be used in a function that returns a value.
class ShaderTest : public d3dtest::DeviceTest {
 protected:
  DWORD VertexShader(const char* text, const std::vector<DWORD>& declaration) {
    const auto tokens = Assemble(text);
    DWORD handle = 0;
    EXPECT_EQ(device->CreateVertexShader(declaration.data(), tokens.data(), &handle, 0), D3D_OK);
    // Vertex shader handles share their number space with FVF codes, in which bit 0 is reserved,
    // so an odd handle cannot be mistaken for a vertex format.
    EXPECT_EQ(handle & 1, 1u);
    return handle;
  }
  DWORD PixelShader(const char* text) {
    const auto tokens = Assemble(text);
    DWORD handle = 0;
    EXPECT_EQ(device->CreatePixelShader(tokens.data(), &handle), D3D_OK);
    // Zero is the value that selects no pixel shader, so it cannot be a handle.
    EXPECT_NE(handle, 0u);
    return handle;
  }
  // A vertex buffer holding the given floats.
  IDirect3DVertexBuffer8* Buffer(const std::vector<float>& data) {
    IDirect3DVertexBuffer8* vb = nullptr;
    // The FVF is 0 because the vertex layout comes from the declaration or from the code given to
    // SetVertexShader. The caller owns the returned buffer and releases it.
    EXPECT_EQ(device->CreateVertexBuffer(static_cast<UINT>(data.size() * 4), D3DUSAGE_WRITEONLY, 0, D3DPOOL_MANAGED, &vb),
              D3D_OK);
    BYTE* p = nullptr;
    EXPECT_EQ(vb->Lock(0, 0, &p, 0), D3D_OK);
    std::memcpy(p, data.data(), data.size() * 4);
    vb->Unlock();
    return vb;
  }
  void PointClamp(DWORD stage, DWORD address = D3DTADDRESS_CLAMP) {
    device->SetTextureStageState(stage, D3DTSS_ADDRESSU, address);
    device->SetTextureStageState(stage, D3DTSS_ADDRESSV, address);
    device->SetTextureStageState(stage, D3DTSS_MINFILTER, D3DTEXF_POINT);
    device->SetTextureStageState(stage, D3DTSS_MAGFILTER, D3DTEXF_POINT);
  }
};

// Position in v0 and one coordinate pair in v1: 12 + 8 = 20 bytes, the stride the tests pass to
// SetStreamSource.
const std::vector<DWORD> kDecl2 = {D3DVSD_STREAM(0), D3DVSD_REG(0, D3DVSDT_FLOAT3), D3DVSD_REG(1, D3DVSDT_FLOAT2),
                                   D3DVSD_END()};
// A second coordinate pair in v2 brings the stride to 28 bytes.
const std::vector<DWORD> kDecl3 = {D3DVSD_STREAM(0), D3DVSD_REG(0, D3DVSDT_FLOAT3), D3DVSD_REG(1, D3DVSDT_FLOAT2),
                                   D3DVSD_REG(2, D3DVSDT_FLOAT2), D3DVSD_END()};

// The clip-space quad of the transitions for a tw x th target: shifted by half a pixel so that pixel
// centres meet texel centres.
std::vector<float> ClipQuad(float tw, float th, bool secondSet) {
  std::vector<float> v;
  // Clip space is 2 wide, so half a pixel is 1/tw. For tw = 4, x runs from -1.25 to 0.75, which is
  // -0.5 to 3.5 in pixels, and pixel 0 gets u = 0.125, the centre of texel 0. The corners are in
  // strip order: bottom left, top left, bottom right, top right.
  const float pts[4][4] = {{-1 - 1 / tw, -1 + 1 / th, 0, 1}, {-1 - 1 / tw, 1 + 1 / th, 0, 0},
                           {1 - 1 / tw, -1 + 1 / th, 1, 1},  {1 - 1 / tw, 1 + 1 / th, 1, 0}};
  for (const auto& p : pts) {
    v.insert(v.end(), {p[0], p[1], 0.0f, p[2], p[3]});
    if (secondSet) v.insert(v.end(), {p[2], p[3]});
  }
  return v;
}

TEST_F(ShaderTest, RuleFadeOutputsSceneWithAlphaFromTheRule) {
  // Output alpha = 1 - sat(2 c0 - rule): with c0 = 0.2, rule 0 gives 0.6, rule 51 (0.2) gives 0.8, and
  // rules from 0.4 up stay opaque. Drawn with SRCALPHA/INVSRCALPHA over black.
  MakeDevice(4, 4);
  IDirect3DTexture8* scene = MakeTexture(4, 4, D3DFMT_A8R8G8B8, std::vector<uint32_t>(16, 0xFFC86432));
  std::vector<uint32_t> rule(16);
  const uint32_t ruleAlpha[4] = {0, 51, 128, 255};
  // The rule value sits in the alpha byte, one value per column, as the pixel shader reads only
  // the alpha of t1.
  for (int i = 0; i < 16; ++i) rule[i] = ruleAlpha[i % 4] << 24 | 0x00FFFFFF;
  IDirect3DTexture8* ruleTex = MakeTexture(4, 4, D3DFMT_A8R8G8B8, rule);
  const DWORD vs = VertexShader(kRuleFadeVs, kDecl2);
  const DWORD ps = PixelShader(kRuleFadePs);
  IDirect3DVertexBuffer8* vb = Buffer(ClipQuad(4, 4, false));
  Clear(0xFF000000);
  PointClamp(0);
  PointClamp(1);
  device->SetTexture(0, scene);
  device->SetTexture(1, ruleTex);
  ASSERT_EQ(device->SetVertexShader(vs), D3D_OK);
  ASSERT_EQ(device->SetPixelShader(ps), D3D_OK);
  ASSERT_EQ(device->SetStreamSource(0, vb, 20), D3D_OK);
  const float c0[4] = {0.2f, 0.2f, 0.2f, 0.2f};
  ASSERT_EQ(device->SetPixelShaderConstant(0, c0, 1), D3D_OK);
  device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
  ASSERT_EQ(device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
  // The scene colour is 200, 100, 50. Over black, alpha 0.6 leaves 120, 60, 30 and alpha 0.8
  // leaves 160, 80, 40; the last two columns keep the full colour.
  const uint32_t expected[4] = {120 << 16 | 60 << 8 | 30, 160 << 16 | 80 << 8 | 40, 0xC86432, 0xC86432};
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(At(x, y) & 0xFFFFFF, expected[x]) << x << "," << y;
  device->SetStreamSource(0, nullptr, 0);
  device->SetTexture(0, nullptr);
  device->SetTexture(1, nullptr);
  vb->Release();
  scene->Release();
  ruleTex->Release();
}

TEST_F(ShaderTest, GaussianPassSumsWeightedTapsInsideTheClampBox) {
  // Taps at -1, 0, +1, +2 texels with weights 1/4, 1/2, 1/4, 0; coordinates clamped to [c4, c5].
  MakeDevice(8, 1);
  const uint32_t red[8] = {0, 0, 0, 200, 0, 0, 0, 100};
  std::vector<uint32_t> src(8);
  for (int i = 0; i < 8; ++i) src[i] = 0xFF000000u | red[i] << 16;
  IDirect3DTexture8* tex = MakeTexture(8, 1, D3DFMT_A8R8G8B8, src);
  const DWORD vs = VertexShader(kBlurVs, kDecl2);
  const DWORD ps = PixelShader(kBlurPs);
  IDirect3DVertexBuffer8* vb = Buffer(ClipQuad(8, 1, false));
  const float d = 1.0f / 8;
  // The weights add up to 1, so the opaque source also gives an output alpha of 0xFF. The fourth
  // tap is still sampled but adds nothing.
  const float psConst[4][4] = {{0.25f, 0.25f, 0.25f, 0.25f}, {0.5f, 0.5f, 0.5f, 0.5f}, {0.25f, 0.25f, 0.25f, 0.25f},
                               {0, 0, 0, 0}};
  // Each tex instruction samples the stage of its own number, so the one texture is bound to all
  // four.
  for (DWORD s = 0; s < 4; ++s) {
    PointClamp(s);
    device->SetTexture(s, tex);
  }
  ASSERT_EQ(device->SetVertexShader(vs), D3D_OK);
  ASSERT_EQ(device->SetPixelShader(ps), D3D_OK);
  ASSERT_EQ(device->SetPixelShaderConstant(0, psConst, 4), D3D_OK);
  ASSERT_EQ(device->SetStreamSource(0, vb, 20), D3D_OK);
  // The box is applied per vertex: a wide box leaves the taps alone (the texture's clamp addressing
  // catches pixel 7's right tap: 100/2 + 100/4), a box shrunk to u = 3/8 puts every tap on texel 3.
  struct Case {
    float lo, hi;
    uint32_t expected[8];
  } cases[] = {{-1.0f, 2.0f, {0, 0, 50, 100, 50, 0, 25, 75}}, {0.375f, 0.375f, {200, 200, 200, 200, 200, 200, 200, 200}}};
  for (const Case& c : cases) {
    // The rows are c0 to c5. The coordinates reach from -1/8 to 1 + 2/8, so the box from -1 to 2
    // changes none of them. The y limits of 0 and 1 leave v as it is.
    const float vsConst[6][4] = {{-d, 0, 0, 0}, {0, 0, 0, 0}, {d, 0, 0, 0}, {2 * d, 0, 0, 0}, {c.lo, 0, 0, 0}, {c.hi, 1, 0, 0}};
    ASSERT_EQ(device->SetVertexShaderConstant(0, vsConst, 6), D3D_OK);
    // Cleared for each case, so that pixels left by the case before cannot satisfy the check.
    Clear(0);
    ASSERT_EQ(device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
    for (int x = 0; x < 8; ++x) EXPECT_EQ(At(x, 0), 0xFF000000u | c.expected[x] << 16) << "box " << c.lo << " x " << x;
  }
  device->SetStreamSource(0, nullptr, 0);
  for (DWORD s = 0; s < 4; ++s) device->SetTexture(s, nullptr);
  vb->Release();
  tex->Release();
}

TEST_F(ShaderTest, NoiseShaderDisplacesAndClampsTheLookup) {
  // Noise red 255 moves the lookup one texel right (c0 = 0.25 on a 4-texel picture), red 0 one texel
  // left; a lookup past c1 takes the last texel (c1 - c3), one below zero the first (c2).
  // Drawn both ways the engine does: pre-transformed vertices (FVF 0x204, no vertex shader) and
  // clip-space vertices through the pass-through vertex shader.
  MakeDevice(4, 1);
  IDirect3DTexture8* picture =
      MakeTexture<uint32_t>(4, 1, D3DFMT_A8R8G8B8, {0xFF000011, 0xFF000022, 0xFF000033, 0xFF000044});
  IDirect3DTexture8* noise =
      MakeTexture<uint32_t>(4, 1, D3DFMT_A8R8G8B8, {0x80008080, 0x80FF8080, 0x80008080, 0x80FF8080});
  const DWORD ps = PixelShader(kNoisePs);
  const DWORD vs = VertexShader(kNoiseVs, kDecl3);
  // The rows are c0 to c3. c1 - c3 is 0.75 in x, which is where the last of the four texels
  // begins.
  const float constants[4][4] = {{0.25f, 0.25f, 0.25f, 0.25f}, {1, 1, 0, 0}, {0, 0, 0, 0}, {0.25f, 1, 0, 0}};
  for (bool throughVertexShader : {false, true}) {
    SCOPED_TRACE(throughVertexShader ? "vertex shader" : "pre-transformed");
    Clear(0);
    // Wrapping makes the shader's own clamping visible: without it, pixel 0's lookup at -0.125
    // would wrap to the last texel and pixel 3's at 1.125 to the first.
    PointClamp(0, D3DTADDRESS_WRAP);
    PointClamp(1, D3DTADDRESS_WRAP);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetTexture(0, picture);
    device->SetTexture(1, noise);
    ASSERT_EQ(device->SetPixelShader(ps), D3D_OK);
    ASSERT_EQ(device->SetPixelShaderConstant(0, constants, 4), D3D_OK);
    // The picture is opaque, so blending has to leave its texels unchanged.
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    IDirect3DVertexBuffer8* vb;
    if (throughVertexShader) {
      vb = Buffer(ClipQuad(4, 1, true));
      ASSERT_EQ(device->SetVertexShader(vs), D3D_OK);
      ASSERT_EQ(device->SetStreamSource(0, vb, 28), D3D_OK);
    } else {
      // Eight floats per vertex: x, y, z, rhw and two coordinate pairs, 32 bytes in all. The
      // positions are in pixels and carry the same half-pixel shift as ClipQuad.
      vb = Buffer({-0.5f, -0.5f, 0, 1, 0, 0, 0, 0, 3.5f, -0.5f, 0, 1, 1, 0, 1, 0,
                   -0.5f, 0.5f,  0, 1, 0, 1, 0, 1, 3.5f, 0.5f,  0, 1, 1, 1, 1, 1});
      ASSERT_EQ(device->SetVertexShader(D3DFVF_XYZRHW | D3DFVF_TEX2), D3D_OK);
      ASSERT_EQ(device->SetStreamSource(0, vb, 32), D3D_OK);
    }
    ASSERT_EQ(device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
    // The pixels start at u = 0.125, 0.375, 0.625 and 0.875, and the noise moves them to -0.125,
    // 0.625, 0.375 and 1.125. The first is replaced by 0 and the last by 0.75, so the texels read
    // are 0, 2, 1 and 3.
    const uint32_t expected[4] = {0xFF000011, 0xFF000033, 0xFF000022, 0xFF000044};
    for (int x = 0; x < 4; ++x) EXPECT_EQ(At(x, 0), expected[x]) << x;
    // Unbound inside the loop, since each pass makes a buffer of its own with a different stride.
    device->SetStreamSource(0, nullptr, 0);
    vb->Release();
  }
  device->SetTexture(0, nullptr);
  device->SetTexture(1, nullptr);
  picture->Release();
  noise->Release();
}

TEST_F(ShaderTest, AProgramThatNeverWritesR0OutputsZeroWhateverRanBeforeIt) {
  // Its output register starts at zero for each draw, not as the last program drawn left it.
  MakeDevice(4, 4);
  const DWORD vs = VertexShader(kRuleFadeVs, kDecl2);
  const DWORD writes = PixelShader("ps.1.1\nmov r1, c0\nadd r0, r1, c0\n");
  const DWORD never = PixelShader("ps.1.1\nmov r1, c0\n");
  IDirect3DVertexBuffer8* vb = Buffer(ClipQuad(4, 4, false));
  const float c0[4] = {0.25f, 0.25f, 0.25f, 0.25f};
  ASSERT_EQ(device->SetPixelShaderConstant(0, c0, 1), D3D_OK);
  ASSERT_EQ(device->SetVertexShader(vs), D3D_OK);
  ASSERT_EQ(device->SetStreamSource(0, vb, 20), D3D_OK);
  Clear(0xFF000000);
  ASSERT_EQ(device->SetPixelShader(writes), D3D_OK);
  ASSERT_EQ(device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
  // r0 is 0.25 + 0.25 = 0.5 in all four components, and 127.5 rounds up to 0x80.
  EXPECT_EQ(At(1, 1), 0x80808080u);
  // There is no clear in between: the target still holds 0x80808080, so finding zeros shows that
  // the second draw wrote them.
  ASSERT_EQ(device->SetPixelShader(never), D3D_OK);
  ASSERT_EQ(device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
  int nonZero = 0;
  // The whole pixel is compared with 0, alpha included.
  for (uint32_t p : ReadBack()) nonZero += p != 0;
  EXPECT_EQ(nonZero, 0);
  device->SetStreamSource(0, nullptr, 0);
  vb->Release();
}

TEST_F(ShaderTest, AssemblerRefusesTextOutsideTheSubset) {
  const char* bad[] = {
      "",                                  // no version
      "ps.2.0\nmov r0, v0\n",              // version
      "ps.1.4\ndp3 r0, r1, r2\n",          // instruction outside the subset
      "ps.1.0\ncmp r0, r1, r0, r0\n",      // cmp is ps.1.4 here
      "ps.1.0\nmov r7, v0\n",              // register out of range
      "ps.1.1\nmov r0.ar, v0\n",           // mask out of order
      "vs.1.0\nmov oPos\n",                // operand count
      "vs.1.0\nmov oPos, v0_bx2\n",        // pixel-only modifier
      "ps.1.4\ntex t0\n",                  // ps.1.0 spelling in ps.1.4
      "ps.1.4\nphase\nphase\n",            // one phase only
  };
  for (const char* text : bad) {
    ID3DXBuffer* tokens = nullptr;
    ID3DXBuffer* errors = nullptr;
    // The length passed counts the terminating null, as sizeof does for the arrays below.
    EXPECT_EQ(D3DXAssembleShader(text, static_cast<UINT>(std::strlen(text)) + 1, 0, nullptr, &tokens, &errors),
              D3DXERR_INVALIDDATA)
        << text;
    EXPECT_EQ(tokens, nullptr);
    // This one is an ASSERT because the buffer is dereferenced next.
    ASSERT_NE(errors, nullptr) << text;
    EXPECT_GT(std::strlen(static_cast<const char*>(errors->GetBufferPointer())), 0u);
    errors->Release();
  }
  // Comments and blank lines are fine; an injected failure fails once.
  EXPECT_FALSE(Assemble("; comment\nps.1.0 // version\n\ntex t0\nmov r0, t0 ; copy\n").empty());
  // The failure is armed for one call: the first assembly of a valid text fails and the same call
  // then succeeds. Both pass no error buffer, which the assembler has to accept.
  platform::InjectFailure("AssembleShader", 1);
  ID3DXBuffer* tokens = nullptr;
  EXPECT_EQ(D3DXAssembleShader(kBlurPs, sizeof(kBlurPs), 0, nullptr, &tokens, nullptr), D3DXERR_INVALIDDATA);
  EXPECT_EQ(D3DXAssembleShader(kBlurPs, sizeof(kBlurPs), 0, nullptr, &tokens, nullptr), D3D_OK);
  tokens->Release();
}

TEST_F(ShaderTest, DeviceRefusesShadersAboveItsVersion) {
  // 0x101 is version 1.1, with the major number in the high byte, so ps.1.4 is above it and ps.1.0
  // below.
  platform::GetProfile().pixelShaderVersion = 0x101;
  const auto ps14 = Assemble(kNoisePs);
  // Starts out nonzero so that the check for 0 shows the failed call cleared it.
  DWORD handle = 7;
  EXPECT_EQ(device->CreatePixelShader(ps14.data(), &handle), D3DERR_INVALIDCALL);
  EXPECT_EQ(handle, 0u);
  const auto ps10 = Assemble(kBlurPs);
  EXPECT_EQ(device->CreatePixelShader(ps10.data(), &handle), D3D_OK);
  EXPECT_EQ(device->DeletePixelShader(handle), D3D_OK);
  // The variable still holds the deleted handle, and selecting it has to fail.
  EXPECT_EQ(device->SetPixelShader(handle), D3DERR_INVALIDCALL);
}

}  // namespace
