#pragma once
// The Direct3D object of one window, with the window's device and capabilities.

#include "platform/d3d8.h"

namespace VuskGameSDK4th::Base::Graphics::Graphics3D {

class CD3DDevice;
class CD3DDeviceCaps;

class CDirect3D8 {
 public:
  /// Creates the Direct3D object, then the capabilities (which write the system report) and the device.
  /// Both are made even when the Direct3D object could not be: they then stay empty, so the caller finds
  /// out through GetDirect3D8 alone.
  explicit CDirect3D8(HWND window);
  /// The device goes first (it finalises every registered resource), then the capabilities.
  virtual ~CDirect3D8();
  CDirect3D8(const CDirect3D8&) = delete;
  CDirect3D8& operator=(const CDirect3D8&) = delete;

  /// A device with this object's window as focus window; null (logged unless `quiet`) on failure, null
  /// silently without a Direct3D object.
  IDirect3DDevice8* CreateDevice(D3DPRESENT_PARAMETERS& parameters, UINT adapter, D3DDEVTYPE type,
                                 DWORD behaviour, bool quiet = false);
  /// The mode is zeroed first and stays zero on failure.
  bool GetAdapterDisplayMode(D3DDISPLAYMODE& mode, UINT adapter);

  HWND GetHWnd() const { return m_hWnd; }
  IDirect3D8* GetDirect3D8() const { return m_pDirect3D; }
  CD3DDevice* GetDevice() const { return m_pDevice; }
  CD3DDeviceCaps* GetDeviceCaps() const { return m_pDeviceCaps; }

 private:
  HWND m_hWnd = nullptr;
  IDirect3D8* m_pDirect3D = nullptr;
  CD3DDevice* m_pDevice = nullptr;
  CD3DDeviceCaps* m_pDeviceCaps = nullptr;
};

}  // namespace VuskGameSDK4th::Base::Graphics::Graphics3D
