#pragma once
// IDirect3D8: the one adapter, whose answers come from the platform profile.

#include <atomic>

#include "platform/com_object.h"
#include "platform/d3d8.h"

namespace platform::d3d8 {

class Direct3D final : public ComObject<IDirect3D8> {
 public:
  HRESULT QueryInterface(REFIID riid, void** object) override;
  UINT GetAdapterCount() override { return 1; }
  UINT GetAdapterModeCount(UINT adapter) override;
  HRESULT EnumAdapterModes(UINT adapter, UINT mode, D3DDISPLAYMODE* out) override;
  HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) override;
  HRESULT CheckDeviceType(UINT adapter, D3DDEVTYPE type, D3DFORMAT displayFormat, D3DFORMAT backBufferFormat,
                          BOOL windowed) override;
  HRESULT CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, DWORD usage,
                            D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat) override;
  HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS8* caps) override;
  HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD behaviorFlags,
                       D3DPRESENT_PARAMETERS* parameters, IDirect3DDevice8** device) override;

 private:
  ~Direct3D() override = default;
};

/// The display format the profile's desktop depth gives (X8R8G8B8, or R5G6B5 at 16 bits).
D3DFORMAT DisplayFormat();
/// Whether a resource of this format and usage can be made (the answer CheckDeviceFormat gives).
bool FormatSupported(D3DFORMAT format, DWORD usage, D3DRESOURCETYPE type);
/// The caps of the device type, from the profile.
void FillCaps(D3DDEVTYPE type, D3DCAPS8* caps);
/// The client size of a window from its presentation target; 640 x 480 without one.
void WindowClientSize(HWND window, UINT* width, UINT* height);

}  // namespace platform::d3d8
