// Pixel tests of the rasteriser: draw through IDirect3DDevice8 and read the render target back.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/d3d8/rasterizer.h"
#include "platform/testing/device_fixture.h"

using d3dtest::ColourVertex;
using d3dtest::TexVertex;

namespace {

// A texture whose every texel is distinct: red = x, green = y, blue = x + y, alpha 255.
std::vector<uint32_t> Numbered(int w, int h) {
  std::vector<uint32_t> p(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) p[y * w + x] = 0xFF000000u | (x * 16 + 1) << 16 | (y * 16 + 1) << 8 | (x + y);
  return p;
}

uint32_t Channel(uint32_t c, int shift) { return (c >> shift) & 255; }

class RasterizerTest : public d3dtest::DeviceTest {};

TEST_F(RasterizerTest, OneToOneQuadHitsEveryTexelOnce) {
  // The engine places a w x h picture at (x, y) with corners at x - 0.5 .. x + w - 0.5. Point and linear
  // sampling, and a 16-bit texture that takes the general path, must all copy texels exactly.
  struct Case {
    DWORD filter;
    bool sixteenBit;
  } cases[] = {{D3DTEXF_POINT, false}, {D3DTEXF_LINEAR, false}, {D3DTEXF_POINT, true}, {D3DTEXF_LINEAR, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "filter " << c.filter << " 16-bit " << c.sixteenBit);
    IDirect3DTexture8* tex;
    std::vector<uint32_t> expected = Numbered(8, 4);
    if (c.sixteenBit) {
      std::vector<uint16_t> p(32);
      for (int i = 0; i < 32; ++i) p[i] = static_cast<uint16_t>((i % 16 * 2) << 11 | (i + 3) << 5 | (31 - i));
      tex = MakeTexture<uint16_t>(8, 4, D3DFMT_R5G6B5, p);
      for (int i = 0; i < 32; ++i) {
        auto widen = [](int v, int max) { return static_cast<uint32_t>((v * 255 * 2 + max) / (2 * max)); };
        expected[i] = 0xFF000000u | widen(i % 16 * 2, 31) << 16 | widen(i + 3, 63) << 8 | widen(31 - i, 31);
      }
    } else {
      tex = MakeTexture(8, 4, D3DFMT_A8R8G8B8, expected);
    }
    Clear(0xFF000000);
    TexturedState(c.filter);
    device->SetTexture(0, tex);
    ASSERT_EQ(DrawQuad(3 - 0.5f, 2 - 0.5f, 11 - 0.5f, 6 - 0.5f), D3D_OK);
    const auto px = ReadBack();
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) {
        const bool inside = x >= 3 && x < 11 && y >= 2 && y < 6;
        ASSERT_EQ(px[y * 16 + x], inside ? expected[(y - 2) * 8 + (x - 3)] : 0xFF000000u) << x << "," << y;
      }
    device->SetTexture(0, nullptr);
    tex->Release();
  }
}

TEST_F(RasterizerTest, TopLeftRuleOwnsLeftAndTopEdges) {
  // Edges exactly through pixel centres: the left and top ones draw, the right and bottom ones do not,
  // so two quads sharing an edge never both draw it and never leave it out.
  Clear(0);
  device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
  device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
  device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_DISABLE);
  device->SetVertexShader(d3dtest::kColourFvf);
  auto quad = [&](float x0, float y0, float x1, float y1) {
    ColourVertex q[4] = {{x0, y0, 0, 1, 0x01010101}, {x1, y0, 0, 1, 0x01010101},
                         {x0, y1, 0, 1, 0x01010101}, {x1, y1, 0, 1, 0x01010101}};
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, q, sizeof(ColourVertex)), D3D_OK);
  };
  quad(2, 2, 6, 6);
  quad(6, 2, 10, 6);
  quad(2, 6, 10, 9);
  const auto px = ReadBack();
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      const bool inside = x >= 2 && x < 10 && y >= 2 && y < 9;
      EXPECT_EQ(px[y * 16 + x], inside ? 0x01010101u : 0u) << x << "," << y;
    }
}

TEST_F(RasterizerTest, RotatedQuadHasNoSeamAndNoOverlap) {
  // A quad rotated by 30 degrees, drawn as a strip, additively: every pixel whose centre lies well
  // inside is hit exactly once, the diagonal between the two triangles included.
  MakeDevice(64, 64);
  Clear(0);
  device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
  device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
  device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
  device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_DISABLE);
  device->SetVertexShader(d3dtest::kColourFvf);
  const float c = std::cos(0.5236f), s = std::sin(0.5236f), cx = 31.3f, cy = 30.7f, h = 18.0f;
  auto corner = [&](float lx, float ly) {
    return ColourVertex{cx + lx * c - ly * s, cy + lx * s + ly * c, 0, 1, 0x01010101};
  };
  ColourVertex q[4] = {corner(-h, -h), corner(h, -h), corner(-h, h), corner(h, h)};
  ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, q, sizeof(ColourVertex)), D3D_OK);
  const auto px = ReadBack();
  int covered = 0;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      const uint32_t v = px[y * 64 + x];
      ASSERT_TRUE(v == 0 || v == 0x01010101u) << "double hit at " << x << "," << y;
      // Local coordinates of the pixel centre.
      const float dx = x - cx, dy = y - cy, lx = dx * c + dy * s, ly = -dx * s + dy * c;
      if (std::fabs(lx) < h - 0.01f && std::fabs(ly) < h - 0.01f) {
        EXPECT_EQ(v, 0x01010101u) << x << "," << y;
      }
      if (std::fabs(lx) > h + 0.01f || std::fabs(ly) > h + 0.01f) {
        EXPECT_EQ(v, 0u) << x << "," << y;
      }
      covered += v != 0;
    }
  EXPECT_NEAR(covered, 36 * 36, 40);
}

TEST_F(RasterizerTest, CullingFollowsScreenWinding) {
  device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_DISABLE);
  device->SetVertexShader(d3dtest::kColourFvf);
  ColourVertex forward[4] = {{0, 0, 0, 1, 0xFFFF0000}, {8, 0, 0, 1, 0xFFFF0000}, {0, 8, 0, 1, 0xFFFF0000},
                             {8, 8, 0, 1, 0xFFFF0000}};
  ColourVertex mirrored[4] = {forward[1], forward[0], forward[3], forward[2]};
  struct Case {
    DWORD cull;
    ColourVertex* quad;
    bool drawn;
  } cases[] = {{D3DCULL_CCW, forward, true},   {D3DCULL_CCW, mirrored, false}, {D3DCULL_CW, forward, false},
               {D3DCULL_CW, mirrored, true},   {D3DCULL_NONE, mirrored, true}};
  for (const Case& k : cases) {
    Clear(0xFF000000);
    device->SetRenderState(D3DRS_CULLMODE, k.cull);
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, k.quad, sizeof(ColourVertex)), D3D_OK);
    EXPECT_EQ(At(4, 4), k.drawn ? 0xFFFF0000u : 0xFF000000u) << "cull " << k.cull;
  }
}

TEST_F(RasterizerTest, BlendPairs) {
  // Source (r 200, g 100, b 0, a 64) over destination (r 50, g 150, b 250, a 128), per channel
  // (s * fs + d * fd) / 255 rounded and clamped.
  const uint32_t src = 0x40C86400, dst = 0x803296FA;
  struct Case {
    DWORD fs, fd;
    uint32_t expected;
  } cases[] = {
      {D3DBLEND_ONE, D3DBLEND_ZERO, src},
      // a = 64: s*64/255 + d*191/255.
      {D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, 0x70 << 24 | 0x58 << 16 | 0x89 << 8 | 0xBB},
      // s*s/255 + d: r 157+50, g 39+150, b 0+250, a 16+128.
      {D3DBLEND_SRCCOLOR, D3DBLEND_ONE, 0x90u << 24 | 207 << 16 | 189 << 8 | 250},
      {D3DBLEND_SRCALPHA, D3DBLEND_ZERO, 0x10 << 24 | 50 << 16 | 25 << 8 | 0},
      // s * (255 - d) / 255: r 200*205, g 100*105, b 0, a 64*127.
      {D3DBLEND_INVDESTCOLOR, D3DBLEND_ZERO, 32u << 24 | 161 << 16 | 41 << 8 | 0},
      {D3DBLEND_ONE, D3DBLEND_ONE, 0xC0u << 24 | 250 << 16 | 250 << 8 | 250},
  };
  device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_DISABLE);
  device->SetVertexShader(d3dtest::kColourFvf);
  for (const Case& k : cases) {
    Clear(dst);
    device->SetRenderState(D3DRS_SRCBLEND, k.fs);
    device->SetRenderState(D3DRS_DESTBLEND, k.fd);
    ColourVertex q[4] = {{-0.5f, -0.5f, 0, 1, src}, {15.5f, -0.5f, 0, 1, src}, {-0.5f, 15.5f, 0, 1, src},
                         {15.5f, 15.5f, 0, 1, src}};
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, q, sizeof(ColourVertex)), D3D_OK);
    EXPECT_EQ(At(7, 7), k.expected) << std::hex << "pair " << k.fs << "/" << k.fd;
  }
}

TEST_F(RasterizerTest, AlphaBlendRowKernelMatchesThePerPixelFormula) {
  // The SIMD row kernel of the 1:1 path and the per-pixel blend must agree for every alpha.
  MakeDevice(256, 2);
  std::vector<uint32_t> texels(256 * 2);
  for (int i = 0; i < 256; ++i) {
    texels[i] = static_cast<uint32_t>(i) << 24 | 0x00FF7F01u;
    texels[256 + i] = static_cast<uint32_t>(i) << 24 | (i * 7 & 255) << 16 | (255 - i) << 8 | (i * 3 & 255);
  }
  IDirect3DTexture8* tex = MakeTexture(256, 2, D3DFMT_A8R8G8B8, texels);
  Clear(0x80336699);
  TexturedState();
  device->SetTexture(0, tex);
  device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
  ASSERT_EQ(DrawQuad(-0.5f, -0.5f, 255.5f, 1.5f), D3D_OK);
  const auto px = ReadBack();
  for (int i = 0; i < 512; ++i) {
    const uint32_t s = texels[i], d = 0x80336699, a = s >> 24;
    for (int shift = 0; shift < 32; shift += 8) {
      const uint32_t v = Channel(s, shift) * a + Channel(d, shift) * (255 - a);
      ASSERT_EQ(Channel(px[i], shift), (2 * v + 255) / 510) << "pixel " << i << " shift " << shift;
    }
  }
  device->SetTexture(0, nullptr);
  tex->Release();
}

TEST_F(RasterizerTest, ModulatesByVertexColourAndReadsUnboundStagesAsWhite) {
  IDirect3DTexture8* tex = MakeTexture<uint32_t>(1, 1, D3DFMT_A8R8G8B8, {0xFF80FF40});
  TexturedState();
  Clear(0xFF000000);
  device->SetTexture(0, tex);
  // 0x80 * 0x40 / 255 = 32; 0xFF * 0x80 = 128; 0x40 * 0xFF = 64; alpha 255 * 255.
  ASSERT_EQ(DrawQuad(-0.5f, -0.5f, 15.5f, 15.5f, 1, 1, 0xFF4080FF), D3D_OK);
  EXPECT_EQ(At(5, 5), 0xFF208040u);
  // The same state without a texture: the vertex colour alone (fill rectangles rely on this).
  device->SetTexture(0, nullptr);
  ASSERT_EQ(DrawQuad(-0.5f, -0.5f, 15.5f, 15.5f, 1, 1, 0xFF4080FF), D3D_OK);
  EXPECT_EQ(At(5, 5), 0xFF4080FFu);
  // Stage 0 disabled passes the diffuse colour and alpha through.
  device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_DISABLE);
  device->SetTexture(0, tex);
  ASSERT_EQ(DrawQuad(-0.5f, -0.5f, 15.5f, 15.5f, 1, 1, 0x7F123456), D3D_OK);
  EXPECT_EQ(At(5, 5), 0x7F123456u);
  device->SetTexture(0, nullptr);
  tex->Release();
}

TEST_F(RasterizerTest, TwoStagesCombineByTheirOperationsArgumentsAndModifiers) {
  // Texels t0 (a 128, r 192, g 96, b 32) and t1 (a 255, r 64, g 128, b 64), diffuse (a 64, r 255, g 128, b 16),
  // factor (a 32, r 16, g 32, b 48). Products round as (x * y + 128 + ((x * y + 128) >> 8)) >> 8.
  IDirect3DTexture8* t0 = MakeTexture<uint32_t>(1, 1, D3DFMT_A8R8G8B8, {0x80C06020});
  IDirect3DTexture8* t1 = MakeTexture<uint32_t>(1, 1, D3DFMT_A8R8G8B8, {0xFF408040});
  struct Stage {
    DWORD colorOp, colorArg1, colorArg2, alphaOp, alphaArg1, alphaArg2;
  };
  struct Case {
    const char* what;
    Stage s0, s1;
    uint32_t rgb;
  } cases[] = {
      // The rule fade's processor path: alpha from stage 0's texture, colour t1 x diffuse.
      {"rule fade", {D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_CURRENT, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_CURRENT},
       {D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_SELECTARG1, D3DTA_CURRENT, D3DTA_CURRENT}, 0x404004},
      // Stage 0's alpha 128 - 64, shown by stage 1 as colour.
      {"subtracted alpha replicated",
       {D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_CURRENT, D3DTOP_SUBTRACT, D3DTA_TEXTURE, D3DTA_DIFFUSE},
       {D3DTOP_SELECTARG1, D3DTA_CURRENT | D3DTA_ALPHAREPLICATE, D3DTA_CURRENT, D3DTOP_DISABLE, D3DTA_CURRENT, D3DTA_CURRENT},
       0x404040},
      // t0 + ~factor saturates to (255, 255, 239); then + t1 - 128 each.
      {"add and add signed", {D3DTOP_ADD, D3DTA_TEXTURE, D3DTA_TFACTOR | D3DTA_COMPLEMENT, D3DTOP_DISABLE, 0, 0},
       {D3DTOP_ADDSIGNED, D3DTA_CURRENT, D3DTA_TEXTURE, D3DTOP_DISABLE, 0, 0}, 0xBFFFAF},
      // 2 x t0 x diffuse (red saturates), passed on by the second argument.
      {"modulate 2x", {D3DTOP_MODULATE2X, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_DISABLE, 0, 0},
       {D3DTOP_SELECTARG2, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_DISABLE, 0, 0}, 0xFF6004},
      // 4 x t0 x the factor's alpha (32).
      {"modulate 4x", {D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_DISABLE, 0, 0},
       {D3DTOP_MODULATE4X, D3DTA_CURRENT, D3DTA_TFACTOR | D3DTA_ALPHAREPLICATE, D3DTOP_DISABLE, 0, 0}, 0x603010},
  };
  TexturedState();
  device->SetRenderState(D3DRS_TEXTUREFACTOR, 0x20102030);
  device->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 0);
  device->SetTexture(0, t0);
  device->SetTexture(1, t1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Stage* stages[2] = {&c.s0, &c.s1};
    for (DWORD s = 0; s < 2; ++s) {
      device->SetTextureStageState(s, D3DTSS_COLOROP, stages[s]->colorOp);
      device->SetTextureStageState(s, D3DTSS_COLORARG1, stages[s]->colorArg1);
      device->SetTextureStageState(s, D3DTSS_COLORARG2, stages[s]->colorArg2);
      device->SetTextureStageState(s, D3DTSS_ALPHAOP, stages[s]->alphaOp);
      device->SetTextureStageState(s, D3DTSS_ALPHAARG1, stages[s]->alphaArg1);
      device->SetTextureStageState(s, D3DTSS_ALPHAARG2, stages[s]->alphaArg2);
    }
    Clear(0xFF000000);
    ASSERT_EQ(DrawQuad(-0.5f, -0.5f, 15.5f, 15.5f, 1, 1, 0x40FF8010), D3D_OK);
    EXPECT_EQ(At(3, 3) & 0xFFFFFF, c.rgb);
    EXPECT_EQ(At(12, 9) & 0xFFFFFF, c.rgb);
  }
  device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
  device->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
  device->SetTexture(0, nullptr);
  device->SetTexture(1, nullptr);
  t0->Release();
  t1->Release();
}

TEST_F(RasterizerTest, BilinearAtHalfTexelOffsets) {
  // Black and white texels side by side; sampling half-way between centres gives the average, at a
  // centre the texel itself.
  IDirect3DTexture8* tex = MakeTexture<uint32_t>(2, 2, D3DFMT_A8R8G8B8,
                                                 {0xFF000000, 0xFFFFFFFF, 0xFF000000, 0xFFFFFFFF});
  TexturedState(D3DTEXF_LINEAR);
  device->SetTexture(0, tex);
  // Shifted by half a pixel: pixel x samples texel coordinate x (between centres x - 0.5 and x + 0.5).
  Clear(0);
  ASSERT_EQ(DrawQuad(0.0f, 0.0f, 2.0f, 2.0f), D3D_OK);
  EXPECT_EQ(At(1, 0) & 0xFFFFFF, 0x808080u);  // (0 + 255) / 2 rounded
  // Stretched to 4 pixels: centres at 1/8, 3/8, 5/8, 7/8 of the texture.
  Clear(0);
  ASSERT_EQ(DrawQuad(-0.5f, -0.5f, 3.5f, 1.5f), D3D_OK);
  EXPECT_EQ(At(0, 0) & 0xFF, 0u);     // clamped at the black edge
  EXPECT_EQ(At(1, 0) & 0xFF, 64u);    // a quarter of the way
  EXPECT_EQ(At(2, 0) & 0xFF, 191u);
  EXPECT_EQ(At(3, 0) & 0xFF, 255u);
  device->SetTexture(0, nullptr);
  tex->Release();
}

TEST_F(RasterizerTest, AddressModesOutsideTheTexture) {
  // Twelve pixels across u = -1 .. 2 of a 4-texel texture: pixel x samples texel floor(x) - 4.
  IDirect3DTexture8* tex = MakeTexture<uint32_t>(4, 1, D3DFMT_A8R8G8B8, {0xFF000000, 0xFF000001, 0xFF000002, 0xFF000003});
  struct Case {
    DWORD mode;
    uint32_t expected[12];
  } cases[] = {{D3DTADDRESS_WRAP, {0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3}},
               {D3DTADDRESS_CLAMP, {0, 0, 0, 0, 0, 1, 2, 3, 3, 3, 3, 3}},
               {D3DTADDRESS_MIRROR, {3, 2, 1, 0, 0, 1, 2, 3, 3, 2, 1, 0}}};
  TexturedState();
  device->SetTexture(0, tex);
  for (const Case& c : cases) {
    device->SetTextureStageState(0, D3DTSS_ADDRESSU, c.mode);
    Clear(0);
    TexVertex q[4] = {{-0.5f, -0.5f, 0, 1, 0xFFFFFFFF, -1, 0}, {11.5f, -0.5f, 0, 1, 0xFFFFFFFF, 2, 0},
                      {-0.5f, 0.5f, 0, 1, 0xFFFFFFFF, -1, 1},  {11.5f, 0.5f, 0, 1, 0xFFFFFFFF, 2, 1}};
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, q, sizeof(TexVertex)), D3D_OK);
    const auto px = ReadBack();
    for (int x = 0; x < 12; ++x) EXPECT_EQ(px[x], 0xFF000000u | c.expected[x]) << "mode " << c.mode << " x " << x;
  }
  device->SetTexture(0, nullptr);
  tex->Release();
}

TEST_F(RasterizerTest, ScaledBilinearFollowsTheFilterFormula) {
  // An 8 x 6 texture drawn at 1.5 times its size: every pixel, inside and at the clamped edges, is the
  // documented two-step filter of the four texels around (x + 0.5) / 1.5 - 0.5.
  MakeDevice(16, 12);
  std::vector<uint32_t> texels(48);
  uint32_t seed = 12345;
  for (auto& t : texels) t = (seed = seed * 1103515245u + 12345u);
  IDirect3DTexture8* tex = MakeTexture(8, 6, D3DFMT_A8R8G8B8, texels);
  TexturedState(D3DTEXF_LINEAR);
  device->SetTexture(0, tex);
  auto texel = [&](int x, int y) { return texels[std::clamp(y, 0, 5) * 8 + std::clamp(x, 0, 7)]; };
  // The whole texture (rows reach the clamped edges), then its inside from texel (1, 1) (rows that
  // never leave the texture take the fixed-point path).
  struct Case {
    int w, h, ox, oy;
  } cases[] = {{12, 9, 0, 0}, {9, 6, 1, 1}};
  for (const Case& c : cases) {
    Clear(0);
    TexVertex q[4] = {{-0.5f, -0.5f, 0, 1, 0xFFFFFFFF, c.ox / 8.0f, c.oy / 6.0f},
                      {c.w - 0.5f, -0.5f, 0, 1, 0xFFFFFFFF, c.ox / 8.0f + c.w / 12.0f, c.oy / 6.0f},
                      {-0.5f, c.h - 0.5f, 0, 1, 0xFFFFFFFF, c.ox / 8.0f, c.oy / 6.0f + c.h / 9.0f},
                      {c.w - 0.5f, c.h - 0.5f, 0, 1, 0xFFFFFFFF, c.ox / 8.0f + c.w / 12.0f, c.oy / 6.0f + c.h / 9.0f}};
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, q, sizeof(TexVertex)), D3D_OK);
    const auto px = ReadBack();
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x) {
        const double fx = c.ox + (x + 0.5) / 1.5 - 0.5, fy = c.oy + (y + 0.5) / 1.5 - 0.5;
        const int ix = static_cast<int>(std::floor(fx)), iy = static_cast<int>(std::floor(fy));
        const uint32_t wx = static_cast<uint32_t>(std::lround((fx - ix) * 256));
        const uint32_t wy = static_cast<uint32_t>(std::lround((fy - iy) * 256));
        uint32_t expected = 0;
        for (int shift = 0; shift < 32; shift += 8) {
          auto column = [&](int cx) {
            return (Channel(texel(cx, iy), shift) * (256 - wy) + Channel(texel(cx, iy + 1), shift) * wy + 128) >> 8;
          };
          expected |= ((column(ix) * (256 - wx) + column(ix + 1) * wx + 128) >> 8) << shift;
        }
        ASSERT_EQ(px[y * 16 + x], expected) << "case " << c.ox << " at " << x << "," << y;
      }
  }
  device->SetTexture(0, nullptr);
  tex->Release();
}

TEST_F(RasterizerTest, PerspectiveCorrectTrapezoid) {
  // A quad whose right edge recedes (rhw 0.5 there): texture u at a pixel is the perspective-correct
  // (u/w) / (1/w) interpolation, not the screen-linear one. The texture's red channel encodes u.
  MakeDevice(64, 16);
  std::vector<uint32_t> ramp(256);
  for (int i = 0; i < 256; ++i) ramp[i] = 0xFF000000u | static_cast<uint32_t>(i) << 16;
  IDirect3DTexture8* tex = MakeTexture(256, 1, D3DFMT_A8R8G8B8, ramp);
  TexturedState();
  device->SetTexture(0, tex);
  Clear(0);
  TexVertex q[4] = {{-0.5f, -0.5f, 1, 1, 0xFFFFFFFF, 0, 0},
                    {63.5f, 3.5f, 2, 0.5f, 0xFFFFFFFF, 1, 0},
                    {-0.5f, 15.5f, 1, 1, 0xFFFFFFFF, 0, 1},
                    {63.5f, 11.5f, 2, 0.5f, 0xFFFFFFFF, 1, 1}};
  ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, q, sizeof(TexVertex)), D3D_OK);
  for (int x : {0, 16, 32, 48, 63}) {
    // Both triangles have rhw and u * rhw planes that vary with x only: rhw = 1 - t / 2, u * rhw = t / 2.
    const double t = (x + 0.5) / 64.0;
    const double u = (t * 0.5) / (1.0 - t * 0.5);
    EXPECT_NEAR(Channel(At(x, 8), 16), std::floor(u * 256.0), 1.0) << "x " << x << " (screen-linear: " << t * 256 << ")";
  }
  device->SetTexture(0, nullptr);
  tex->Release();
}

TEST_F(RasterizerTest, ViewportScissorsDrawsAndClears) {
  Clear(0xFF000000);
  D3DVIEWPORT8 vp{4, 3, 6, 5, 0, 1};
  ASSERT_EQ(device->SetViewport(&vp), D3D_OK);
  device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_DISABLE);
  device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  device->SetVertexShader(d3dtest::kColourFvf);
  // Pre-transformed vertices are not moved by the viewport, only clipped to it.
  ColourVertex q[4] = {{-0.5f, -0.5f, 0, 1, 0xFF00FF00}, {7.5f, -0.5f, 0, 1, 0xFF00FF00},
                       {-0.5f, 15.5f, 0, 1, 0xFF00FF00}, {7.5f, 15.5f, 0, 1, 0xFF00FF00}};
  ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, q, sizeof(ColourVertex)), D3D_OK);
  auto px = ReadBack();
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      const bool drawn = x >= 4 && x < 8 && y >= 3 && y < 8;
      ASSERT_EQ(px[y * 16 + x], drawn ? 0xFF00FF00u : 0xFF000000u) << x << "," << y;
    }
  // Clear with no rectangles clears the viewport only; a viewport reaching outside is clipped.
  D3DVIEWPORT8 wide{12, 12, 100, 100, 0, 1};
  ASSERT_EQ(device->SetViewport(&wide), D3D_OK);
  Clear(0xFFFF0000);
  px = ReadBack();
  EXPECT_EQ(px[15 * 16 + 15], 0xFFFF0000u);
  EXPECT_EQ(px[11 * 16 + 11], 0xFF000000u);
}

TEST_F(RasterizerTest, RenderToTextureThenDrawIt) {
  IDirect3DTexture8* target = nullptr;
  ASSERT_EQ(device->CreateTexture(8, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &target), D3D_OK);
  IDirect3DSurface8 *level = nullptr, *back = nullptr;
  ASSERT_EQ(target->GetSurfaceLevel(0, &level), D3D_OK);
  ASSERT_EQ(device->GetRenderTarget(&back), D3D_OK);
  ASSERT_EQ(device->SetRenderTarget(level, nullptr), D3D_OK);
  D3DVIEWPORT8 vp;
  device->GetViewport(&vp);
  EXPECT_EQ(vp.Width, 8u);
  ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FF, 0, 0), D3D_OK);
  device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_DISABLE);
  device->SetVertexShader(d3dtest::kColourFvf);
  ColourVertex q[4] = {{-0.5f, -0.5f, 0, 1, 0xFFFF0000}, {3.5f, -0.5f, 0, 1, 0xFFFF0000},
                       {-0.5f, 7.5f, 0, 1, 0xFFFF0000}, {3.5f, 7.5f, 0, 1, 0xFFFF0000}};
  ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, q, sizeof(ColourVertex)), D3D_OK);
  ASSERT_EQ(device->SetRenderTarget(back, nullptr), D3D_OK);
  Clear(0);
  TexturedState();
  device->SetTexture(0, target);
  ASSERT_EQ(DrawQuad(-0.5f, -0.5f, 7.5f, 7.5f), D3D_OK);
  EXPECT_EQ(At(1, 1), 0xFFFF0000u);
  EXPECT_EQ(At(6, 6), 0xFF0000FFu);
  EXPECT_EQ(At(9, 9), 0u);
  device->SetTexture(0, nullptr);
  level->Release();
  back->Release();
  target->Release();
}

TEST_F(RasterizerTest, SixteenBitTexelsWidenAsTheHardwareDoes) {
  struct Case {
    D3DFORMAT format;
    uint16_t texel;
    uint32_t expected;
  } cases[] = {
      {D3DFMT_R5G6B5, 0x001F, 0xFF0000FF},  {D3DFMT_R5G6B5, 0x0821, 0xFF080408},
      {D3DFMT_A1R5G5B5, 0x7C00, 0x00FF0000}, {D3DFMT_A1R5G5B5, 0x8001, 0xFF000008},
      {D3DFMT_X1R5G5B5, 0x0000, 0xFF000000}, {D3DFMT_A4R4G4B4, 0x9F01, 0x99FF0011},
      {D3DFMT_X4R4G4B4, 0x0F00, 0xFFFF0000},
  };
  TexturedState();
  for (const Case& c : cases) {
    IDirect3DTexture8* tex = MakeTexture<uint16_t>(1, 1, c.format, {c.texel});
    device->SetTexture(0, tex);
    Clear(0);
    ASSERT_EQ(DrawQuad(-0.5f, -0.5f, 0.5f, 0.5f), D3D_OK);
    EXPECT_EQ(At(0, 0), c.expected) << std::hex << "format " << std::dec << c.format << " texel " << c.texel;
    device->SetTexture(0, nullptr);
    tex->Release();
  }
}

TEST_F(RasterizerTest, DrawsIntoSixteenBitTargetsWithRounding) {
  MakeDevice(4, 4, D3DFMT_R5G6B5);
  device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_DISABLE);
  device->SetVertexShader(d3dtest::kColourFvf);
  ColourVertex q[4] = {{-0.5f, -0.5f, 0, 1, 0xFF0884FF}, {3.5f, -0.5f, 0, 1, 0xFF0884FF},
                       {-0.5f, 3.5f, 0, 1, 0xFF0884FF}, {3.5f, 3.5f, 0, 1, 0xFF0884FF}};
  ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, q, sizeof(ColourVertex)), D3D_OK);
  IDirect3DSurface8* bb;
  device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &bb);
  D3DLOCKED_RECT lr;
  ASSERT_EQ(bb->LockRect(&lr, nullptr, 0), D3D_OK);
  // r 8 -> 1 (8*31/255 = 0.97), g 0x84 -> 33 (132*63/255 = 32.6), b 255 -> 31.
  EXPECT_EQ(*static_cast<uint16_t*>(lr.pBits), (1 << 11) | (33 << 5) | 31);
  bb->UnlockRect();
  bb->Release();
}

TEST_F(RasterizerTest, HugeCoordinatesAreClippedNotWrapped) {
  // A triangle reaching millions of pixels away still covers the screen correctly.
  device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_DISABLE);
  device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  device->SetVertexShader(d3dtest::kColourFvf);
  Clear(0);
  // Millions of pixels, and spans where a clipped corner computed in floating point lands ~1e14 pixels off.
  for (const float far : {1.0e7f, 1.0e30f, 3.0e33f}) {
    SCOPED_TRACE(far);
    Clear(0);
    ColourVertex t[3] = {{-far, -far, 0, 1, 0xFFFFFFFF}, {2 * far, -far, 0, 1, 0xFFFFFFFF},
                         {-far, 2 * far, 0, 1, 0xFFFFFFFF}};
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, t, sizeof(ColourVertex)), D3D_OK);
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) ASSERT_EQ(At(x, y), 0xFFFFFFFFu) << x << "," << y;
  }
}

}  // namespace

namespace {

// Which boxes of a 13 x 4 picture (rows of three groups of four texels and one more) read as opaque, before and
// after a texel changes.
TEST(TexelOpacityTest, BoxesAreOpaqueOnlyWhereEveryTexelIs) {
  using platform::d3d8::TexelOpacity;
  using platform::d3d8::TextureView;
  constexpr int kW = 13, kH = 4, kPitch = 64;
  std::vector<uint8_t> bits(kPitch * kH, 0xFF);
  auto alpha = [&](int x, int y) -> uint8_t& { return bits[y * kPitch + 4 * x + 3]; };
  alpha(5, 1) = 0xFE;   // row 1: one texel within a group of four
  alpha(12, 2) = 0x00;  // row 2: the last texel, past the groups
  alpha(0, 3) = 0x80;   // row 3: the first and one further on
  alpha(9, 3) = 0x00;
  TextureView view{bits.data(), kW, kH, kPitch, D3DFMT_A8R8G8B8};
  TexelOpacity opacity;
  view.opacity = &opacity;
  struct Case {
    int x0, x1, y0, y1;
    bool opaque;
  } cases[] = {
      {0, 12, 0, 0, true},   {0, 12, 0, 1, false}, {0, 4, 1, 1, true},   {6, 12, 1, 1, true},  {5, 5, 1, 1, false},
      {0, 11, 2, 2, true},   {0, 12, 2, 2, false}, {1, 8, 3, 3, false},  {10, 12, 3, 3, true}, {0, 0, 3, 3, false},
      {10, 12, 0, 3, false}, {6, 8, 0, 1, true},   {-1, 3, 0, 0, false}, {0, 13, 0, 0, false}, {0, 3, 0, 4, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(opacity.Opaque(view, c.x0, c.x1, c.y0, c.y1), c.opaque) << c.x0 << ".." << c.x1 << " x " << c.y0 << ".." << c.y1;
  // Changed texels are seen once the change is told, not before.
  alpha(2, 0) = 0x7F;
  EXPECT_TRUE(opacity.Opaque(view, 0, 12, 0, 0));
  opacity.Forget();
  EXPECT_FALSE(opacity.Opaque(view, 0, 12, 0, 0));
  EXPECT_TRUE(opacity.Opaque(view, 3, 12, 0, 0));
  alpha(5, 1) = 0xFF;
  opacity.Forget();
  EXPECT_TRUE(opacity.Opaque(view, 0, 12, 1, 1));
  // An opaque format reads as opaque whatever its alpha bytes hold; others are never known to be.
  view.format = D3DFMT_X8R8G8B8;
  EXPECT_TRUE(opacity.Opaque(view, 0, 12, 0, 3));
  view.format = D3DFMT_A4R4G4B4;
  EXPECT_FALSE(opacity.Opaque(view, 0, 3, 0, 0));
}

}  // namespace
