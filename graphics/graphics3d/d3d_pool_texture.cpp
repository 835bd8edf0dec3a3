#include "graphics/graphics3d/d3d_pool_texture.h"

#include "graphics/graphics3d/d3d_device.h"
#include "graphics/graphics3d/d3d_device_caps.h"

namespace VuskGameSDK4th::Base::Graphics::Graphics3D {

namespace {

constexpr D3DFORMAT kBackBufferFormat = 103;

int PowerOfTwoAtLeast(int n) {
  int p = 1;
  while (p < n) p <<= 1;
  return p;
}

}  // namespace

CD3DPoolTexture::~CD3DPoolTexture() { Release(); }

bool CD3DPoolTexture::Create(int width, int height, D3DFORMAT format, D3DPOOL pool, bool renderTarget) {
  Release();
  CD3DDevice* device = GetD3DDevice();
  if (!device || width <= 0 || height <= 0 || width > 0x8000 || height > 0x8000) return false;
  const D3DFORMAT resolved = format == kBackBufferFormat ? device->GetBackBufferFormat() : format;
  IDirect3DTexture8* texture = device->CreateTexture(static_cast<UINT>(PowerOfTwoAtLeast(width)),
                                                     static_cast<UINT>(PowerOfTwoAtLeast(height)), 1, resolved, pool,
                                                     renderTarget, false);
  if (!texture) return false;
  D3DSURFACE_DESC desc{};
  texture->GetLevelDesc(0, &desc);
  m_pTexture = texture;
  m_Width = width;
  m_Height = height;
  m_TextureWidth = static_cast<int>(desc.Width);
  m_TextureHeight = static_cast<int>(desc.Height);
  m_Format = desc.Format;
  m_AskedFormat = format;
  m_Pool = desc.Pool;
  m_bRenderTarget = renderTarget;
  if (CD3DDeviceCaps* caps = GetD3DDeviceCaps()) caps->AddTextureSize(m_TextureWidth, m_TextureHeight);
  Register();
  return true;
}

void CD3DPoolTexture::_Free() {
  Unlock();
  UnlockSurface();
  if (!m_pTexture) return;
  // A texture still bound to a stage stays alive in the device, and a default-pool one then blocks Reset.
  if (CD3DDevice* device = GetD3DDevice()) {
    for (DWORD stage = 0; stage < D3DMAX_TEXTURESTAGES; ++stage)
      if (device->GetTexture(stage) == this) device->SetTexture(stage, nullptr);
  }
  if (CD3DDeviceCaps* caps = GetD3DDeviceCaps()) caps->SubTextureSize(m_TextureWidth, m_TextureHeight);
  m_pTexture->Release();
  m_pTexture = nullptr;
}

void CD3DPoolTexture::Release() {
  _Free();
  Unregister();
  m_Width = m_Height = 0;
  m_TextureWidth = m_TextureHeight = 0;
  m_Format = m_AskedFormat = 0;
  m_Pool = D3DPOOL_DEFAULT;
  m_bRenderTarget = false;
  m_bReleasedForReset = false;
}

void CD3DPoolTexture::ReleaseResource() {
  if (!m_pTexture) return;
  _Free();
  m_bReleasedForReset = true;
}

void CD3DPoolTexture::RestoreResource() {
  if (!m_bReleasedForReset) return;
  const int width = m_Width, height = m_Height;
  const D3DFORMAT format = m_AskedFormat;
  const D3DPOOL pool = m_Pool;
  const bool renderTarget = m_bRenderTarget;
  Create(width, height, format, pool, renderTarget);
}

void CD3DPoolTexture::FinalizeResource() { _Free(); }

bool CD3DPoolTexture::LockSurface() {
  if (!m_pTexture || m_Surface.IsValid()) return false;
  IDirect3DSurface8* level = nullptr;
  if (FAILED(m_pTexture->GetSurfaceLevel(0, &level))) return false;
  return m_Surface.Attach(level);
}

void CD3DPoolTexture::UnlockSurface() { m_Surface.Release(); }

bool CD3DPoolTexture::Lock() {
  if (!m_pTexture || m_pBits) return false;
  D3DLOCKED_RECT locked{};
  if (FAILED(m_pTexture->LockRect(0, &locked, nullptr, 0))) return false;
  m_pBits = static_cast<uint8_t*>(locked.pBits);
  m_Pitch = locked.Pitch;
  return true;
}

void CD3DPoolTexture::Unlock() {
  if (!m_pTexture || !m_pBits) return;
  m_pTexture->UnlockRect(0);
  m_pBits = nullptr;
  m_Pitch = 0;
}

}  // namespace VuskGameSDK4th::Base::Graphics::Graphics3D
