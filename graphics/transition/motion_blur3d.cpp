#include "graphics/transition/motion_blur3d.h"

#include <algorithm>

#include "base/auxiliary/debug_print.h"
#include "graphics/graphics3d/d3d_device.h"
#include "graphics/graphics3d/d3d_device_caps.h"
#include "graphics/graphics3d/d3d_pool_texture.h"
#include "graphics/graphics3d/d3d_surface.h"

namespace VuskGameSDK4th::Base::Graphics::Graphics3D {

namespace {
// Below this much texture memory the screen-size texture of the blur is not worth its room (exactly
// 40 MiB is not enough).
constexpr DWORD kBlurTextureMemory = 0x2800000;
// The back buffer's format.
constexpr D3DFORMAT kBackBufferFormat = 103;
}  // namespace

CMotionBlur3D::CMotionBlur3D() { Register(); }

CMotionBlur3D::~CMotionBlur3D() {
  Stop();
  Unregister();
}

void CMotionBlur3D::Start(int32_t strength) {
  Stop();
  const CD3DDeviceCaps* caps = GetD3DDeviceCaps();
  if (caps == nullptr || caps->GetAvailableTextureMem() <= kBlurTextureMemory) return;
  _Create();
  // An alpha outside a byte would spill into the colour of the overlay.
  m_Strength = std::clamp(strength, 0, 255);
  m_bFirstFrame = true;
  m_bRestore = false;
}

void CMotionBlur3D::FadeOut(int32_t frames) {
  if (frames <= 0) {
    Stop();
    return;
  }
  m_Counter.Init(m_Strength, 0, frames);
  m_bFading = true;
}

void CMotionBlur3D::Stop() {
  _Release();
  m_Strength = 0;
  m_bFading = false;
  m_bFirstFrame = false;
}

void CMotionBlur3D::Update() {
  if (!m_bFading) return;
  m_Counter.Next();
  m_Strength = m_Counter.GetValue();
  if (m_Counter.IsEnd()) Stop();
}

bool CMotionBlur3D::Draw() {
  if (m_pTexture == nullptr) return true;
  CD3DDevice* device = GetD3DDevice();
  if (device == nullptr) return true;
  if (!m_bFirstFrame) {
    const int32_t a = m_Strength;
    // Three half-strength layers trail longer than one layer of the same strength.
    if (a < 128) {
      m_pTexture->Draw(0.0f, 0.0f, static_cast<DWORD>(a) << 24 | 0x00FFFFFF);
    } else {
      for (int i = 0; i < 3; ++i) m_pTexture->Draw(0.0f, 0.0f, static_cast<DWORD>(a / 2) << 24 | 0x00FFFFFF);
    }
  }
  CD3DSurface target;
  if (target.Attach(device->GetRenderTargetSurface())) {
    const SIZE size = target.GetSize();
    m_pTexture->CopyFromD3DSurface(&target, 0, 0, 0, 0, size.cx, size.cy);
  }
  m_bFirstFrame = false;
  return true;
}

bool CMotionBlur3D::_Create() {
  _Release();
  CD3DDevice* device = GetD3DDevice();
  int w = 0, h = 0;
  if (device != nullptr) {
    device->GetScreenSize(w, h);
    m_pTexture = device->CreatePoolTexture(w, h, kBackBufferFormat, true);
  }
  if (m_pTexture == nullptr) {
    Auxiliary::DebugPrint("CMotionBlur3D::_Create() レンダリングテクスチャ作成失敗");
    _Release();
    return false;
  }
  return true;
}

void CMotionBlur3D::_Release() {
  if (m_pTexture != nullptr) {
    // After the device has gone there is no pool to give the texture back to; it went with the device.
    if (CD3DDevice* device = GetD3DDevice()) device->ReleasePoolTexture(m_pTexture);
  }
  m_pTexture = nullptr;
  m_bRestore = false;
}

void CMotionBlur3D::ReleaseResource() {
  if (m_pTexture == nullptr) return;
  _Release();
  m_bRestore = true;
}

void CMotionBlur3D::RestoreResource() {
  if (!m_bRestore) return;
  _Create();
  m_bFirstFrame = true;
}

}  // namespace VuskGameSDK4th::Base::Graphics::Graphics3D
