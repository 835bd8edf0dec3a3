// What the scene transitions ask of the device: drawing into textures of each render-target format the
// engine uses and sampling them back, a block of the back buffer copied into a texture and stretched with
// point sampling, the minification and magnification filters, culling, and depth surfaces for texture targets.

#include <gtest/gtest.h>

#include "platform/testing/device_fixture.h"

namespace {

class RenderTargetTest : public d3dtest::DeviceTest {
 protected:
  // Every texel of the texture's level 0 through a copy into a lockable image surface.
  std::vector<uint32_t> Level(IDirect3DTexture8* texture, D3DFORMAT format, UINT w, UINT h) {
    IDirect3DSurface8 *level = nullptr, *image = nullptr;
    std::vector<uint32_t> out;
    if (texture->GetSurfaceLevel(0, &level) != D3D_OK) return out;
    EXPECT_EQ(device->CreateImageSurface(w, h, format, &image), D3D_OK);
    EXPECT_EQ(device->CopyRects(level, nullptr, 0, image, nullptr), D3D_OK);
    D3DLOCKED_RECT lr;
    EXPECT_EQ(image->LockRect(&lr, nullptr, D3DLOCK_READONLY), D3D_OK);
    const int bpp = format == D3DFMT_A8R8G8B8 || format == D3DFMT_X8R8G8B8 ? 4 : 2;
    for (UINT y = 0; y < h; ++y)
      for (UINT x = 0; x < w; ++x) {
        uint32_t v = 0;
        std::memcpy(&v, static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch + x * bpp, bpp);
        out.push_back(v);
      }
    image->UnlockRect();
    image->Release();
    level->Release();
    return out;
  }
  void SolidQuad(float x0, float y0, float x1, float y1, DWORD colour) {
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_DISABLE);
    device->SetVertexShader(d3dtest::kColourFvf);
    d3dtest::ColourVertex q[4] = {{x0 - 0.5f, y0 - 0.5f, 0, 1, colour}, {x1 - 0.5f, y0 - 0.5f, 0, 1, colour},
                                  {x0 - 0.5f, y1 - 0.5f, 0, 1, colour}, {x1 - 0.5f, y1 - 0.5f, 0, 1, colour}};
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, q, sizeof(q[0])), D3D_OK);
  }
};

TEST_F(RenderTargetTest, EachEngineRenderTargetFormatTakesADrawAndSamplesBack) {
  struct Case {
    D3DFORMAT format;
    uint32_t red;    // opaque red as the format stores it
    uint32_t clear;  // 0xFF204080 as the format stores it
  };
  const Case cases[] = {
      {D3DFMT_X8R8G8B8, 0xFFFF0000, 0xFF204080},
      {D3DFMT_A8R8G8B8, 0xFFFF0000, 0xFF204080},
      {D3DFMT_R5G6B5, 0xF800, (0x20 * 31 + 127) / 255 << 11 | (0x40 * 63 + 127) / 255 << 5 | (0x80 * 31 + 127) / 255},
      {D3DFMT_X1R5G5B5, 0x7C00, (0x20 * 31 + 127) / 255 << 10 | (0x40 * 31 + 127) / 255 << 5 | (0x80 * 31 + 127) / 255},
  };
  IDirect3DSurface8* back = nullptr;
  ASSERT_EQ(device->GetRenderTarget(&back), D3D_OK);
  for (const Case& c : cases) {
    IDirect3DTexture8* texture = nullptr;
    ASSERT_EQ(device->CreateTexture(16, 16, 1, D3DUSAGE_RENDERTARGET, c.format, D3DPOOL_DEFAULT, &texture), D3D_OK)
        << c.format;
    IDirect3DSurface8* level = nullptr;
    ASSERT_EQ(texture->GetSurfaceLevel(0, &level), D3D_OK);
    ASSERT_EQ(device->SetRenderTarget(level, nullptr), D3D_OK);
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF204080, 0, 0), D3D_OK);
    SolidQuad(0, 0, 8, 16, 0xFFFF0000);
    const auto texels = Level(texture, c.format, 16, 16);
    ASSERT_EQ(texels.size(), 256u);
    const uint32_t mask = c.format == D3DFMT_X8R8G8B8 ? 0xFFFFFF : c.format == D3DFMT_X1R5G5B5 ? 0x7FFF : 0xFFFFFFFF;
    EXPECT_EQ(texels[3 * 16 + 7] & mask, c.red & mask) << c.format;
    EXPECT_EQ(texels[3 * 16 + 8] & mask, c.clear & mask) << c.format;
    // Drawn back 1:1 onto the 32-bit back buffer.
    ASSERT_EQ(device->SetRenderTarget(back, nullptr), D3D_OK);
    Clear(0);
    TexturedState();
    device->SetTexture(0, texture);
    ASSERT_EQ(DrawQuad(-0.5f, -0.5f, 15.5f, 15.5f), D3D_OK);
    EXPECT_EQ(At(7, 5) & 0xFFFFFF, 0xFF0000u) << c.format;
    const uint32_t clear = At(8, 5) & 0xFFFFFF;
    EXPECT_NEAR(static_cast<int>(clear >> 16 & 255), 0x20, 4) << c.format;
    EXPECT_NEAR(static_cast<int>(clear >> 8 & 255), 0x40, 4) << c.format;
    EXPECT_NEAR(static_cast<int>(clear & 255), 0x80, 4) << c.format;
    device->SetTexture(0, nullptr);
    level->Release();
    texture->Release();
  }
  back->Release();
}

TEST_F(RenderTargetTest, ABackBufferBlockCopiedIntoATextureStretchesIntoHardBlocks) {
  MakeDevice(16, 16, D3DFMT_X8R8G8B8);
  // Four columns of colour shrunk to four pixels, copied into the texture's corner and stretched back.
  const uint32_t colours[4] = {0xFF0000FF, 0xFF00FF00, 0xFFFF0000, 0xFFFFFFFF};
  for (int i = 0; i < 4; ++i) SolidQuad(static_cast<float>(i), 0, static_cast<float>(i + 1), 1, colours[i]);
  IDirect3DTexture8* texture = nullptr;
  ASSERT_EQ(device->CreateTexture(16, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, &texture), D3D_OK);
  IDirect3DSurface8 *level = nullptr, *back = nullptr;
  ASSERT_EQ(texture->GetSurfaceLevel(0, &level), D3D_OK);
  ASSERT_EQ(device->GetRenderTarget(&back), D3D_OK);
  const RECT block{0, 0, 4, 1};
  const POINT at{0, 0};
  ASSERT_EQ(device->CopyRects(back, &block, 1, level, &at), D3D_OK);
  Clear(0);
  TexturedState(D3DTEXF_POINT);
  device->SetTexture(0, texture);
  ASSERT_EQ(DrawQuad(-0.5f, -0.5f, 15.5f, 15.5f, 4.0f / 16, 1.0f / 16), D3D_OK);
  for (int x = 0; x < 16; ++x)
    for (int y : {0, 7, 15}) EXPECT_EQ(At(x, y) & 0xFFFFFF, colours[x / 4] & 0xFFFFFF) << x << "," << y;
  device->SetTexture(0, nullptr);
  level->Release();
  back->Release();
  texture->Release();
}

TEST_F(RenderTargetTest, MinificationAndMagnificationEachUseTheirOwnFilter) {
  // Columns black, white, black, white ...: filtered samples land between the two.
  std::vector<uint32_t> stripes(8 * 8);
  for (int i = 0; i < 64; ++i) stripes[i] = (i % 2) ? 0xFFFFFFFF : 0xFF000000;
  IDirect3DTexture8* texture = MakeTexture(8, 8, D3DFMT_A8R8G8B8, stripes);
  ASSERT_NE(texture, nullptr);
  auto grey = [](uint32_t p) { return (p & 0xFF) != 0 && (p & 0xFF) != 0xFF; };
  struct Case {
    DWORD minFilter, magFilter;
    float size;  // the quad's side: 4 shrinks the 8-texel texture, 16 enlarges it
    bool filtered;
  };
  const Case cases[] = {
      {D3DTEXF_POINT, D3DTEXF_LINEAR, 4, false}, {D3DTEXF_LINEAR, D3DTEXF_POINT, 4, true},
      {D3DTEXF_LINEAR, D3DTEXF_POINT, 16, false}, {D3DTEXF_POINT, D3DTEXF_LINEAR, 16, true},
  };
  for (const Case& c : cases) {
    Clear(0);
    TexturedState();
    device->SetTextureStageState(0, D3DTSS_MINFILTER, c.minFilter);
    device->SetTextureStageState(0, D3DTSS_MAGFILTER, c.magFilter);
    device->SetTexture(0, texture);
    // Shrunk by two, a pixel centre falls between two texels; enlarged by two, every other pixel does.
    ASSERT_EQ(DrawQuad(-0.5f, -0.5f, c.size - 0.5f, c.size - 0.5f), D3D_OK);
    int filtered = 0;
    for (int x = 1; x < static_cast<int>(c.size) - 1; ++x) filtered += grey(At(x, 1));
    EXPECT_EQ(filtered > 0, c.filtered) << "min " << c.minFilter << " mag " << c.magFilter << " side " << c.size;
  }
  device->SetTexture(0, nullptr);
  texture->Release();
}

TEST_F(RenderTargetTest, CullModesDropTheTrianglesOfTheirWinding) {
  std::vector<uint32_t> white(4, 0xFFFFFFFF);
  IDirect3DTexture8* texture = MakeTexture(2, 2, D3DFMT_A8R8G8B8, white);
  struct Case {
    DWORD cull;
    bool clockwiseShown, counterShown;
  };
  for (const Case& c : {Case{D3DCULL_NONE, true, true}, Case{D3DCULL_CW, false, true}, Case{D3DCULL_CCW, true, false}}) {
    Clear(0);
    TexturedState();
    device->SetRenderState(D3DRS_CULLMODE, c.cull);
    device->SetTexture(0, texture);
    // On screen (y down): left triangle clockwise, right one counter-clockwise.
    d3dtest::TexVertex cw[3] = {{0, 0, 0, 1, 0xFFFFFFFF, 0, 0}, {7, 0, 0, 1, 0xFFFFFFFF, 1, 0}, {0, 7, 0, 1, 0xFFFFFFFF, 0, 1}};
    d3dtest::TexVertex ccw[3] = {{8, 0, 0, 1, 0xFFFFFFFF, 0, 0}, {8, 7, 0, 1, 0xFFFFFFFF, 0, 1}, {15, 0, 0, 1, 0xFFFFFFFF, 1, 0}};
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, cw, sizeof(cw[0])), D3D_OK);
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, ccw, sizeof(ccw[0])), D3D_OK);
    EXPECT_EQ(At(1, 1) != 0, c.clockwiseShown) << c.cull;
    EXPECT_EQ(At(9, 1) != 0, c.counterShown) << c.cull;
  }
  device->SetTexture(0, nullptr);
  texture->Release();
}

TEST_F(RenderTargetTest, ATextureTargetTakesADepthSurfaceThatCoversIt) {
  IDirect3DTexture8* texture = nullptr;
  ASSERT_EQ(device->CreateTexture(32, 32, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &texture), D3D_OK);
  IDirect3DSurface8 *level = nullptr, *depth = nullptr, *small = nullptr, *back = nullptr, *current = nullptr;
  ASSERT_EQ(texture->GetSurfaceLevel(0, &level), D3D_OK);
  ASSERT_EQ(device->CreateDepthStencilSurface(32, 32, D3DFMT_D16, D3DMULTISAMPLE_NONE, &depth), D3D_OK);
  ASSERT_EQ(device->CreateDepthStencilSurface(16, 16, D3DFMT_D16, D3DMULTISAMPLE_NONE, &small), D3D_OK);
  ASSERT_EQ(device->GetRenderTarget(&back), D3D_OK);
  // Too small for the target: refused, and the old target stays.
  EXPECT_EQ(device->SetRenderTarget(level, small), D3DERR_INVALIDCALL);
  ASSERT_EQ(device->GetRenderTarget(&current), D3D_OK);
  EXPECT_EQ(current, back);
  current->Release();
  ASSERT_EQ(device->SetRenderTarget(level, depth), D3D_OK);
  IDirect3DSurface8* got = nullptr;
  ASSERT_EQ(device->GetDepthStencilSurface(&got), D3D_OK);
  EXPECT_EQ(got, depth);
  got->Release();
  EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF00FF00, 1.0f, 0), D3D_OK);
  // The 16 x 16 back buffer takes the small one; without a depth surface the depth clear is refused.
  ASSERT_EQ(device->SetRenderTarget(back, small), D3D_OK);
  ASSERT_EQ(device->SetRenderTarget(back, nullptr), D3D_OK);
  EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0), D3DERR_INVALIDCALL);
  EXPECT_EQ(Level(texture, D3DFMT_A8R8G8B8, 32, 32)[31 * 32 + 31], 0xFF00FF00u);
  back->Release();
  small->Release();
  depth->Release();
  level->Release();
  texture->Release();
}

TEST_F(RenderTargetTest, AFreshLargeTargetsFirstClearFillsItsViewportOnly) {
  // A screen-sized part of a power-of-two texture, as a scene transition draws into it: the first clear of new
  // storage spans many pages; the rows and columns past the viewport keep the zero of a new texture.
  constexpr UINT kSide = 1024, kWidth = 800, kHeight = 600;
  IDirect3DTexture8* texture = nullptr;
  ASSERT_EQ(device->CreateTexture(kSide, kSide, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &texture),
            D3D_OK);
  IDirect3DSurface8 *level = nullptr, *back = nullptr;
  ASSERT_EQ(texture->GetSurfaceLevel(0, &level), D3D_OK);
  ASSERT_EQ(device->GetRenderTarget(&back), D3D_OK);
  ASSERT_EQ(device->SetRenderTarget(level, nullptr), D3D_OK);
  const D3DVIEWPORT8 viewport{0, 0, kWidth, kHeight, 0.0f, 1.0f};
  ASSERT_EQ(device->SetViewport(&viewport), D3D_OK);
  ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF204080, 0, 0), D3D_OK);
  const D3DVIEWPORT8 corner{0, 0, 8, 8, 0.0f, 1.0f};
  ASSERT_EQ(device->SetViewport(&corner), D3D_OK);
  ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00FF00, 0, 0), D3D_OK);
  ASSERT_EQ(device->SetRenderTarget(back, nullptr), D3D_OK);
  const auto texels = Level(texture, D3DFMT_A8R8G8B8, kSide, kSide);
  ASSERT_EQ(texels.size(), static_cast<size_t>(kSide) * kSide);
  size_t wrong = 0;
  for (UINT y = 0; y < kSide; ++y)
    for (UINT x = 0; x < kSide; ++x) {
      const uint32_t want = x < 8 && y < 8 ? 0xFF00FF00 : x < kWidth && y < kHeight ? 0xFF204080 : 0;
      if (texels[static_cast<size_t>(y) * kSide + x] != want && wrong++ < 5) ADD_FAILURE() << x << "," << y;
    }
  EXPECT_EQ(wrong, 0u);
  level->Release();
  back->Release();
  texture->Release();
}

}  // namespace
