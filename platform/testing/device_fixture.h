#pragma once
// Helpers for the device tests: a headless device with a back buffer of a chosen size, textures filled
// from pixel lists, quads in the engine's vertex layouts and back-buffer read-back.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/d3d8.h"
#include "platform/d3dx8.h"
#include "platform/profile.h"

namespace d3dtest {

struct TexVertex {  // D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1, 28 bytes
  float x, y, z, rhw;
  DWORD colour;
  float u, v;
};
constexpr DWORD kTexFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;

struct ColourVertex {  // D3DFVF_XYZRHW | D3DFVF_DIFFUSE, 20 bytes
  float x, y, z, rhw;
  DWORD colour;
};
constexpr DWORD kColourFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE;

class DeviceTest : public ::testing::Test {
 protected:
  void SetUp() override { MakeDevice(16, 16); }
  void TearDown() override {
    if (device) device->Release();
    if (d3d) d3d->Release();
    platform::ResetProfile();
  }

  void MakeDevice(UINT width, UINT height, D3DFORMAT format = D3DFMT_A8R8G8B8) {
    if (device) device->Release();
    if (!d3d) d3d = Direct3DCreate8(D3D_SDK_VERSION);
    ASSERT_NE(d3d, nullptr);
    D3DPRESENT_PARAMETERS pp{};
    pp.BackBufferWidth = width;
    pp.BackBufferHeight = height;
    pp.BackBufferFormat = format;
    pp.BackBufferCount = 1;
    pp.SwapEffect = D3DSWAPEFFECT_COPY;
    pp.Windowed = TRUE;
    ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_MULTITHREADED,
                                &pp, &device),
              D3D_OK);
    width_ = width;
    height_ = height;
  }

  // A managed texture with the given pixels (row-major, width * height values in the format's layout).
  template <typename Pixel>
  IDirect3DTexture8* MakeTexture(UINT w, UINT h, D3DFORMAT format, const std::vector<Pixel>& pixels,
                                 D3DPOOL pool = D3DPOOL_MANAGED) {
    IDirect3DTexture8* t = nullptr;
    EXPECT_EQ(device->CreateTexture(w, h, 1, 0, format, pool, &t), D3D_OK);
    if (!t) return nullptr;
    D3DLOCKED_RECT lr;
    EXPECT_EQ(t->LockRect(0, &lr, nullptr, 0), D3D_OK);
    for (UINT y = 0; y < h; ++y)
      std::memcpy(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch, &pixels[y * w], w * sizeof(Pixel));
    t->UnlockRect(0);
    return t;
  }

  uint32_t Pixel(IDirect3DSurface8* surface, int x, int y) {
    D3DLOCKED_RECT lr;
    EXPECT_EQ(surface->LockRect(&lr, nullptr, D3DLOCK_READONLY), D3D_OK);
    uint32_t v;
    std::memcpy(&v, static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch + x * 4, 4);
    surface->UnlockRect();
    return v;
  }

  // The whole back buffer, 32-bit pixels top row first.
  std::vector<uint32_t> ReadBack() {
    IDirect3DSurface8* bb = nullptr;
    EXPECT_EQ(device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &bb), D3D_OK);
    D3DLOCKED_RECT lr;
    EXPECT_EQ(bb->LockRect(&lr, nullptr, D3DLOCK_READONLY), D3D_OK);
    std::vector<uint32_t> out(width_ * height_);
    for (UINT y = 0; y < height_; ++y)
      std::memcpy(&out[y * width_], static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch, width_ * 4);
    bb->UnlockRect();
    bb->Release();
    return out;
  }

  uint32_t At(int x, int y) { return ReadBack()[y * width_ + x]; }

  void Clear(DWORD colour) { ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, colour, 0.0f, 0), D3D_OK); }

  // The engine's textured-draw state: stage 0 texture times vertex colour, clamp, no culling.
  void TexturedState(DWORD filter = D3DTEXF_POINT) {
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP);
    device->SetTextureStageState(0, D3DTSS_ADDRESSV, D3DTADDRESS_CLAMP);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_CURRENT);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    device->SetTextureStageState(0, D3DTSS_MINFILTER, filter);
    device->SetTextureStageState(0, D3DTSS_MAGFILTER, filter);
    device->SetVertexShader(kTexFvf);
  }

  // A quad TL, TR, BL, BR covering [x0, x1) x [y0, y1) in pixel-edge coordinates, texture 0..u1, 0..v1.
  HRESULT DrawQuad(float x0, float y0, float x1, float y1, float u1 = 1.0f, float v1 = 1.0f,
                   DWORD colour = 0xFFFFFFFF) {
    TexVertex q[4] = {{x0, y0, 0, 1, colour, 0, 0},
                      {x1, y0, 0, 1, colour, u1, 0},
                      {x0, y1, 0, 1, colour, 0, v1},
                      {x1, y1, 0, 1, colour, u1, v1}};
    return device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, q, sizeof(TexVertex));
  }

  IDirect3D8* d3d = nullptr;
  IDirect3DDevice8* device = nullptr;
  UINT width_ = 0, height_ = 0;
};

// Assembles a shader text, failing the test on error.
inline std::vector<DWORD> Assemble(const char* text) {
  ID3DXBuffer* tokens = nullptr;
  ID3DXBuffer* errors = nullptr;
  const HRESULT hr = D3DXAssembleShader(text, static_cast<UINT>(std::strlen(text)), 0, nullptr, &tokens, &errors);
  EXPECT_EQ(hr, D3D_OK) << (errors ? static_cast<const char*>(errors->GetBufferPointer()) : "");
  std::vector<DWORD> out;
  if (tokens) {
    const DWORD* p = static_cast<const DWORD*>(tokens->GetBufferPointer());
    out.assign(p, p + tokens->GetBufferSize() / 4);
    tokens->Release();
  }
  if (errors) errors->Release();
  return out;
}

}  // namespace d3dtest
