#include "graphics/graphics3d/d3d_surface.h"

#include <cstring>

#include "base/auxiliary/debug_print.h"
#include "graphics/graphics2d/convert_pixels.h"
#include "graphics/graphics3d/d3d_device.h"
#include "graphics/graphics3d/d3d_error_string.h"
#include "graphics/graphics3d/d3d_texture.h"

namespace VuskGameSDK4th::Base::Graphics::Graphics3D {

using Auxiliary::DebugPrint;

namespace {
constexpr D3DFORMAT kBackBufferFormat = 103;
}

CD3DSurface::~CD3DSurface() { Release(); }

void CD3DSurface::Release() {
  Unlock();
  if (m_pSurface) m_pSurface->Release();
  m_pSurface = nullptr;
}

bool CD3DSurface::Attach(IDirect3DSurface8* surface) {
  Release();
  if (!surface) return false;
  m_pSurface = surface;
  return true;
}

bool CD3DSurface::Create(int width, int height, D3DFORMAT format) {
  Release();
  CD3DDevice* device = GetD3DDevice();
  if (!device) return false;
  if (format == kBackBufferFormat) format = device->GetBackBufferFormat();
  if (Attach(device->CreateSurface(static_cast<UINT>(width), static_cast<UINT>(height), format))) return true;
  if (format == D3DFMT_A8R8G8B8 || format == D3DFMT_X8R8G8B8)
    return Attach(device->CreateSurface(static_cast<UINT>(width), static_cast<UINT>(height), D3DFMT_A4R4G4B4));
  return false;
}

bool CD3DSurface::CreateDepthStencil(int width, int height, D3DFORMAT format) {
  Release();
  CD3DDevice* device = GetD3DDevice();
  if (!device) return false;
  return Attach(device->CreateStencilSurface(static_cast<UINT>(width), static_cast<UINT>(height), format));
}

D3DSURFACE_DESC CD3DSurface::GetDesc() const {
  D3DSURFACE_DESC desc;
  std::memset(&desc, 0, sizeof(desc));
  if (!m_pSurface) return desc;
  const HRESULT hr = m_pSurface->GetDesc(&desc);
  if (FAILED(hr)) {
    DebugPrint("CD3DSurface::GetDesc() GetDesc()に失敗[APIReturnValue:%s]", GetD3DErrorString(hr).c_str());
    std::memset(&desc, 0, sizeof(desc));
  }
  return desc;
}

SIZE CD3DSurface::GetSize() const {
  const D3DSURFACE_DESC desc = GetDesc();
  return {static_cast<LONG>(desc.Width), static_cast<LONG>(desc.Height)};
}

int32_t CD3DSurface::GetFormat() const { return static_cast<int32_t>(GetDesc().Format); }

bool CD3DSurface::Lock() {
  if (!IsValid() || IsLocked()) return false;
  m_Pitch = 0;
  m_pBits = nullptr;
  D3DLOCKED_RECT locked{};
  const HRESULT hr = m_pSurface->LockRect(&locked, nullptr, 0);
  if (FAILED(hr)) {
    DebugPrint("CD3DSurface::Lock() LockRect()に失敗[APIReturnValue:%s]", GetD3DErrorString(hr).c_str());
    return false;
  }
  m_Pitch = locked.Pitch;
  m_pBits = static_cast<uint8_t*>(locked.pBits);
  return true;
}

void CD3DSurface::Unlock() {
  if (!IsValid() || !IsLocked()) return;
  const HRESULT hr = m_pSurface->UnlockRect();
  if (FAILED(hr)) DebugPrint("CD3DSurface::Unlock() UnlockRect()に失敗[APIReturnValue:%s]", GetD3DErrorString(hr).c_str());
  m_Pitch = 0;
  m_pBits = nullptr;
}

bool CD3DSurface::CopyFromSurface(CD3DSurface* source, int destX, int destY, int sourceX, int sourceY, int width,
                                  int height) {
  if (!source || !IsValid() || !source->IsValid()) return false;
  CD3DDevice* device = GetD3DDevice();
  if (!device) return false;
  const POINT point{destX, destY};
  const RECT rect{sourceX, sourceY, sourceX + width, sourceY + height};
  return device->CopyRects(m_pSurface, source->GetD3DSurface(), point, rect);
}

bool CD3DSurface::CopyFromTexture(CD3DTexture* source, int destX, int destY, int sourceX, int sourceY, int width,
                                  int height) {
  if (source == nullptr || !IsValid() || !source->IsValid()) return false;
  // Only a level this call took is given back: unlocking one held by someone else would pull it from under
  // them.
  if (!source->LockSurfaceToRead()) return false;
  const bool ok = CopyFromSurface(source->GetD3DSurface(), destX, destY, sourceX, sourceY, width, height);
  source->UnlockSurface();
  return ok;
}

bool CD3DSurface::LoadImage(const Graphics2D::IImageFile* picture, D3DFORMAT format, bool useKey) {
  if (picture == nullptr) return false;
  const SIZE size = picture->GetSize();
  if (!Create(size.cx, size.cy, format)) return false;
  // A refused lock or a format without a kernel leaves pixels nobody wrote: the load fails instead.
  return Graphics2D::ConvertPictureToSurface(this, *picture, useKey);
}

bool CD3DSurface::LoadImageAlpha(const Graphics2D::IImageFile* picture, D3DFORMAT format) {
  if (picture == nullptr) return false;
  const SIZE size = picture->GetSize();
  if (!Create(size.cx, size.cy, format)) return false;
  Clear();
  return Graphics2D::ConvertPictureAlphaToSurface(this, *picture);
}

}  // namespace VuskGameSDK4th::Base::Graphics::Graphics3D
