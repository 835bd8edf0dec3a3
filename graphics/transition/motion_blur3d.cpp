#include "graphics/transition/motion_blur3d.h"

#include "base/auxiliary/debug_print.h"
#include "graphics/graphics3d/d3d_device.h"
#include "graphics/graphics3d/d3d_device_caps.h"
#include "graphics/graphics3d/d3d_pool_texture.h"
#include "graphics/graphics3d/d3d_surface.h"

namespace VuskGameSDK4th::Base::Graphics::Graphics3D {

namespace {
// Below this much texture memory the screen-size texture of the blur is not worth its room.
constexpr DWORD kBlurTextureMemory = 0x2800000;
constexpr D3DFORMAT kBackBufferFormat = 103;
// From this strength on the kept picture is laid three times at half strength, for a heavier trail.
constexpr int32_t kHeavyStrength = 128;
}  // namespace

CMotionBlur3D::CMotionBlur3D() { Register(); }

CMotionBlur3D::~CMotionBlur3D() {
  Unregister();
  Stop();
}

bool CMotionBlur3D::_Create() {
  _Release();
  CD3DDevice* device = GetD3DDevice();
  CD3DPoolTexture* texture = nullptr;
  if (device != nullptr) {
    int width = 0, height = 0;
    device->GetScreenSize(width, height);
    texture = device->CreatePoolTexture(width, height, kBackBufferFormat, true);
    // A kept texture handed out right after a reset may not have rebuilt its memory yet.
    if (texture != nullptr && !texture->IsValid()) texture->RestoreResource();
    if (texture != nullptr && !texture->IsValid()) {
      device->ReleasePoolTexture(texture);
      texture = nullptr;
    }
  }
  if (texture == nullptr) {
    Auxiliary::DebugPrint("CMotionBlur3D::_Create() レンダリングテクスチャ作成失敗");
    _Release();
    return false;
  }
  m_pTexture = texture;
  return true;
}

void CMotionBlur3D::_Release() {
  if (m_pTexture != nullptr) {
    if (CD3DDevice* device = GetD3DDevice()) device->ReleasePoolTexture(m_pTexture);
    m_pTexture = nullptr;
  }
  m_bRestore = false;
}

void CMotionBlur3D::Start(int32_t strength) {
  Stop();
  const CD3DDeviceCaps* caps = GetD3DDeviceCaps();
  if (caps == nullptr || caps->GetAvailableTextureMem() <= kBlurTextureMemory) return;
  _Create();
  m_Strength = strength;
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
  if (!m_bFirstFrame) {
    const int32_t a = m_Strength;
    if (a < kHeavyStrength) {
      m_pTexture->Draw(0.0f, 0.0f, static_cast<DWORD>(a) << 24 | 0x00FFFFFFu);
    } else {
      const DWORD half = static_cast<DWORD>(a / 2) << 24 | 0x00FFFFFFu;
      for (int i = 0; i < 3; ++i) m_pTexture->Draw(0.0f, 0.0f, half);
    }
  }
  if (CD3DDevice* device = GetD3DDevice()) {
    CD3DSurface target;
    if (target.Attach(device->GetRenderTargetSurface())) {
      const SIZE size = target.GetSize();
      m_pTexture->CopyFromD3DSurface(&target, 0, 0, 0, 0, size.cx, size.cy);
    }
  }
  m_bFirstFrame = false;
  return true;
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
