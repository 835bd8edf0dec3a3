#include "graphics/transition/motion_blur3d.h"

#include <algorithm>

#include "graphics/graphics3d/d3d_device_caps.h"

namespace VuskGameSDK4th::Base::Graphics::Graphics3D {

namespace {
// Below this much texture memory the screen-size texture of the blur is not worth its room.
constexpr DWORD kBlurTextureMemory = 0x2800000;
}  // namespace

void CMotionBlur3D::Start(int32_t strength) {
  Stop();
  const CD3DDeviceCaps* caps = GetD3DDeviceCaps();
  if (caps == nullptr || caps->GetAvailableTextureMem() <= kBlurTextureMemory) return;
  m_Strength = std::clamp(strength, 0, 255);
  m_bActive = true;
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
  m_bActive = false;
  m_Strength = 0;
  m_bFading = false;
}

void CMotionBlur3D::Update() {
  if (!m_bFading) return;
  m_Counter.Next();
  m_Strength = m_Counter.GetValue();
  if (m_Counter.IsEnd()) Stop();
}

void CMotionBlur3D::Draw() {
  // Nothing to lay over the frame until the blend of the kept frames is drawn.
}

}  // namespace VuskGameSDK4th::Base::Graphics::Graphics3D
