#include "graphics/graphics3d/direct3d_draw_frame.h"

#include "graphics/graphics3d/app_window_link.h"
#include "graphics/graphics3d/d3d_device.h"
#include "graphics/graphics3d/direct3d8_manager.h"

namespace VuskGameSDK4th::Base::Graphics::Graphics3D {

CDirect3DDrawFrame::CDirect3DDrawFrame() { _Initialize(); }

CDirect3DDrawFrame::~CDirect3DDrawFrame() { _Finalize(); }

bool CDirect3DDrawFrame::_Initialize() {
  m_hWnd = GetAppHWnd();
  if (m_hWnd == nullptr) return false;
  if (!CDirect3D8Manager::GetInstance().Initialize(m_hWnd)) return false;
  m_pDirect3D = CDirect3D8Manager::GetInstance().Get(m_hWnd);
  return m_pDirect3D != nullptr;
}

void CDirect3DDrawFrame::_Finalize() {
  // Only a frame that made the window's object gives it back: a second frame of the same window was refused
  // by the manager and must not take the first one's object away.
  if (m_pDirect3D != nullptr) CDirect3D8Manager::GetInstance().Finalize(m_hWnd);
  m_hWnd = nullptr;
  m_pDirect3D = nullptr;
}

CD3DDevice* CDirect3DDrawFrame::GetDevice() const { return m_pDirect3D ? m_pDirect3D->GetDevice() : nullptr; }

void CDirect3DDrawFrame::_RecoverIfLost() {
  if (IsDeviceLost() && RestoreDevice()) ++m_Recoveries;
}

bool CDirect3DDrawFrame::Clear(D3DCOLOR color) {
  CD3DDevice* device = GetDevice();
  if (device == nullptr || !device->ClearTarget(color)) return false;
  return device->ClearZBuffer(1.0f);
}

bool CDirect3DDrawFrame::BeginScene() {
  CD3DDevice* device = GetDevice();
  if (device == nullptr) return false;
  if (device->BeginScene()) return true;
  _RecoverIfLost();
  return false;
}

bool CDirect3DDrawFrame::EndScene() {
  CD3DDevice* device = GetDevice();
  return device != nullptr && device->EndScene();
}

bool CDirect3DDrawFrame::PresentRect(const RECT& rect) {
  CD3DDevice* device = GetDevice();
  if (device == nullptr) return false;
  if (device->Present(rect)) return true;
  _RecoverIfLost();
  return false;
}

bool CDirect3DDrawFrame::Present() {
  CD3DDevice* device = GetDevice();
  if (device == nullptr) return false;
  if (device->Present()) return true;
  _RecoverIfLost();
  return false;
}

bool CDirect3DDrawFrame::IsDeviceLost() {
  CD3DDevice* device = GetDevice();
  return device != nullptr && device->IsDeviceLost();
}

bool CDirect3DDrawFrame::RestoreDevice() {
  CD3DDevice* device = GetDevice();
  return device != nullptr && device->RestoreDevice();
}

}  // namespace VuskGameSDK4th::Base::Graphics::Graphics3D
