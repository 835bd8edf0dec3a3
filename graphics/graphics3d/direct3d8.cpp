#include "graphics/graphics3d/direct3d8.h"

#include <cstring>

#include "base/auxiliary/debug_print.h"
#include "graphics/graphics3d/app_window_link.h"
#include "graphics/graphics3d/d3d_device.h"
#include "graphics/graphics3d/d3d_device_caps.h"
#include "graphics/graphics3d/d3d_error_string.h"

namespace VuskGameSDK4th::Base::Graphics::Graphics3D {

using Auxiliary::DebugPrint;

CDirect3D8::CDirect3D8(HWND window) : m_hWnd(window) {
  m_pDirect3D = Direct3DCreate8(D3D_SDK_VERSION);
  delete m_pDeviceCaps;
  m_pDeviceCaps = new CD3DDeviceCaps(this, D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL);
  delete m_pDevice;
  m_pDevice = new CD3DDevice(this);
  if (!m_pDirect3D) {
    DebugPrint("CDirect3D8::CDirect3D8() Direct3D作成に失敗しました");
    ShowAppErrorBox("CDirect3D8::CDirect3D8() Direct3D作成に失敗しました\nDirectX8に対応したデバイスドライバが必要です。",
                    "error");
  }
}

CDirect3D8::~CDirect3D8() {
  delete m_pDevice;
  m_pDevice = nullptr;
  delete m_pDeviceCaps;
  m_pDeviceCaps = nullptr;
  if (m_pDirect3D) m_pDirect3D->Release();
  m_pDirect3D = nullptr;
}

IDirect3DDevice8* CDirect3D8::CreateDevice(D3DPRESENT_PARAMETERS& parameters, UINT adapter, D3DDEVTYPE type,
                                           DWORD behaviour, bool quiet) {
  if (!m_pDirect3D) return nullptr;
  IDirect3DDevice8* device = nullptr;
  const HRESULT hr = m_pDirect3D->CreateDevice(adapter, type, m_hWnd, behaviour, &parameters, &device);
  if (FAILED(hr)) {
    if (!quiet)
      DebugPrint("CDirect3D8::CreateDevice() CreateDevice()に失敗[APIReturnValue:%s]", GetD3DErrorString(hr).c_str());
    return nullptr;
  }
  return device;
}

bool CDirect3D8::GetAdapterDisplayMode(D3DDISPLAYMODE& mode, UINT adapter) {
  std::memset(&mode, 0, sizeof(mode));
  if (!m_pDirect3D) return false;
  const HRESULT hr = m_pDirect3D->GetAdapterDisplayMode(adapter, &mode);
  if (FAILED(hr)) {
    DebugPrint("CDirect3D8::GetAdapterDisplayMode() GetAdapterDisplayMode()に失敗[APIReturnValue:%s]",
               GetD3DErrorString(hr).c_str());
    std::memset(&mode, 0, sizeof(mode));
    return false;
  }
  return true;
}

}  // namespace VuskGameSDK4th::Base::Graphics::Graphics3D
