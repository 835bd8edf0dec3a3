#include "platform/d3d8/direct3d.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/d3d8/device.h"
#include "platform/d3d8/pixel_format.h"
#include "platform/d3d8/rasterizer.h"
#include "platform/present_target.h"
#include "platform/user_internal.h"
#include "platform/profile.h"
#include "platform/win_user.h"

namespace platform::d3d8 {
namespace {

bool Refused(D3DFORMAT format) {
  const auto& refused = GetProfile().refusedTextureFormats;
  return std::find(refused.begin(), refused.end(), format) != refused.end();
}

// The modes of the "Display Format" report: the display's, in the desktop's format; a mode whose refresh
// rate the display does not know takes the profile's.
std::vector<D3DDISPLAYMODE> Modes() {
  std::vector<D3DDISPLAYMODE> modes;
  const UINT refresh = GetProfile().refreshHz;
  for (const auto& m : user::DisplayModes())
    modes.push_back({static_cast<UINT>(m.width), static_cast<UINT>(m.height),
                     m.refresh > 0 ? static_cast<UINT>(m.refresh) : refresh, DisplayFormat()});
  return modes;
}

}  // namespace

D3DFORMAT DisplayFormat() {
  switch (GetProfile().desktopBits) {
    case 16: return D3DFMT_R5G6B5;
    case 8: return D3DFMT_P8;  // a 256-colour desktop: reported, never usable for a device
    default: return D3DFMT_X8R8G8B8;
  }
}

bool FormatSupported(D3DFORMAT format, DWORD usage, D3DRESOURCETYPE type) {
  if (Refused(format)) return false;
  if (usage & D3DUSAGE_DEPTHSTENCIL) return type == D3DRTYPE_SURFACE && IsDepthFormat(format);
  if (IsDepthFormat(format)) return false;
  switch (format) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
    case D3DFMT_A4R4G4B4:
      return true;
    case D3DFMT_A8R3G3B2:
    case D3DFMT_X4R4G4B4:
    case D3DFMT_R3G3B2:
      return !(usage & D3DUSAGE_RENDERTARGET);
    case D3DFMT_R8G8B8:
    case D3DFMT_A8:
      // CPU-side layouts only, as on the hardware the engine was written for.
      return type == D3DRTYPE_SURFACE && !(usage & D3DUSAGE_RENDERTARGET);
    default:
      return false;
  }
}

void FillCaps(D3DDEVTYPE type, D3DCAPS8* c) {
  const Profile& p = GetProfile();
  std::memset(c, 0, sizeof(*c));
  c->DeviceType = type;
  c->AdapterOrdinal = 0;
  c->PresentationIntervals = 0x80000001u;  // immediate and one
  c->DevCaps = p.hardwareTnL ? D3DDEVCAPS_HWTRANSFORMANDLIGHT : 0;
  c->PrimitiveMiscCaps = 0x70;  // cull none, cw, ccw
  c->AlphaCmpCaps = 0xFF;
  c->SrcBlendCaps = 0x1FFF;
  c->DestBlendCaps = 0x1FFF;
  c->ShadeCaps = 0x4008;
  c->TextureCaps = D3DPTEXTURECAPS_PERSPECTIVE | D3DPTEXTURECAPS_ALPHA |
                   (p.squareTexturesOnly ? D3DPTEXTURECAPS_SQUAREONLY : 0);
  c->TextureFilterCaps = 0x03000300;  // point and linear, both directions
  c->TextureAddressCaps = 0xF;        // wrap, mirror, clamp, border
  c->MaxTextureWidth = p.maxTextureWidth;
  c->MaxTextureHeight = p.maxTextureHeight;
  c->MaxTextureRepeat = 8192;
  c->MaxVertexW = 1.0e10f;
  c->GuardBandLeft = -2097152.0f;
  c->GuardBandTop = -2097152.0f;
  c->GuardBandRight = 2097152.0f;
  c->GuardBandBottom = 2097152.0f;
  c->FVFCaps = kMaxTexCoords;
  c->TextureOpCaps = 0x2FF;
  c->MaxTextureBlendStages = p.textureBlendStages;
  c->MaxSimultaneousTextures = std::min<DWORD>(p.textureBlendStages, 8);
  c->MaxPointSize = 1.0f;
  c->MaxPrimitiveCount = 0xFFFFF;
  c->MaxVertexIndex = 0xFFFF;
  c->MaxStreams = 1;
  c->MaxStreamStride = 256;
  c->VertexShaderVersion = 0xFFFE0000u | (p.vertexShaderVersion & 0xFFFF);
  c->MaxVertexShaderConst = 96;
  c->PixelShaderVersion = 0xFFFF0000u | (p.pixelShaderVersion & 0xFFFF);
  c->MaxPixelShaderValue = (p.pixelShaderVersion & 0xFFFF) >= 0x104 ? 8.0f : (p.pixelShaderVersion & 0xFFFF) ? 1.0f : 0.0f;
}

namespace {
struct SizeQuery {
  UINT* width;
  UINT* height;
};
}  // namespace

void WindowClientSize(HWND window, UINT* width, UINT* height) {
  SizeQuery q{width, height};
  *width = 640;
  *height = 480;
  // A child window has no target but a client area all the same (asked outside the registry's lock,
  // which is taken after the window layer's).
  RECT client{};
  if (GetClientRect(window, &client) && client.right > 0 && client.bottom > 0) {
    *width = static_cast<UINT>(client.right);
    *height = static_cast<UINT>(client.bottom);
  }
  WithPresentTarget(
      window,
      [](PresentTarget* target, void* context) {
        auto* q = static_cast<SizeQuery*>(context);
        int w = 0, h = 0;
        if (target && target->GetClientSize(&w, &h) && w > 0 && h > 0) {
          *q->width = static_cast<UINT>(w);
          *q->height = static_cast<UINT>(h);
        }
      },
      &q);
}

HRESULT Direct3D::QueryInterface(REFIID riid, void** object) {
  if (!object) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_IDirect3D8) {
    *object = static_cast<IDirect3D8*>(this);
    AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

UINT Direct3D::GetAdapterModeCount(UINT adapter) {
  return adapter == 0 ? static_cast<UINT>(Modes().size()) : 0;
}

HRESULT Direct3D::EnumAdapterModes(UINT adapter, UINT mode, D3DDISPLAYMODE* out) {
  if (adapter != 0 || !out) return D3DERR_INVALIDCALL;
  const auto modes = Modes();
  if (mode >= modes.size()) return D3DERR_INVALIDCALL;
  *out = modes[mode];
  return D3D_OK;
}

HRESULT Direct3D::GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) {
  if (adapter != 0 || !mode) return D3DERR_INVALIDCALL;
  int width = 0, height = 0;
  user::DesktopSize(width, height);
  mode->Width = static_cast<UINT>(width);
  mode->Height = static_cast<UINT>(height);
  mode->RefreshRate = GetProfile().refreshHz;
  mode->Format = DisplayFormat();
  return D3D_OK;
}

HRESULT Direct3D::CheckDeviceType(UINT adapter, D3DDEVTYPE type, D3DFORMAT displayFormat, D3DFORMAT backBufferFormat,
                                  BOOL windowed) {
  if (adapter != 0 || type < D3DDEVTYPE_HAL || type > D3DDEVTYPE_SW) return D3DERR_INVALIDCALL;
  if (displayFormat != D3DFMT_X8R8G8B8 && displayFormat != D3DFMT_R5G6B5) return D3DERR_NOTAVAILABLE;
  if (backBufferFormat != displayFormat && !(windowed && backBufferFormat == D3DFMT_UNKNOWN))
    return D3DERR_NOTAVAILABLE;
  return D3D_OK;
}

HRESULT Direct3D::CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, DWORD usage,
                                    D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat) {
  if (adapter != 0 || type < D3DDEVTYPE_HAL || type > D3DDEVTYPE_SW) return D3DERR_INVALIDCALL;
  if (resourceType != D3DRTYPE_TEXTURE && resourceType != D3DRTYPE_SURFACE) return D3DERR_NOTAVAILABLE;
  return FormatSupported(checkFormat, usage, resourceType) ? D3D_OK : D3DERR_NOTAVAILABLE;
}

HRESULT Direct3D::GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS8* caps) {
  if (adapter != 0 || !caps || type < D3DDEVTYPE_HAL || type > D3DDEVTYPE_SW) return D3DERR_INVALIDCALL;
  FillCaps(type, caps);
  return D3D_OK;
}

HRESULT Direct3D::CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD behaviorFlags,
                               D3DPRESENT_PARAMETERS* parameters, IDirect3DDevice8** device) {
  if (!device) return D3DERR_INVALIDCALL;
  *device = nullptr;
  if (adapter != 0 || !parameters || type < D3DDEVTYPE_HAL || type > D3DDEVTYPE_SW) return D3DERR_INVALIDCALL;
  const DWORD processing = behaviorFlags & (D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_HARDWARE_VERTEXPROCESSING |
                                            D3DCREATE_MIXED_VERTEXPROCESSING);
  if (processing != D3DCREATE_SOFTWARE_VERTEXPROCESSING && processing != D3DCREATE_HARDWARE_VERTEXPROCESSING &&
      processing != D3DCREATE_MIXED_VERTEXPROCESSING)
    return D3DERR_INVALIDCALL;
  char attempt[64];
  std::snprintf(attempt, sizeof(attempt), "CreateDevice:%u:0x%X", static_cast<unsigned>(type),
                static_cast<unsigned>(behaviorFlags));
  if (ShouldFail("CreateDevice") || ShouldFail(attempt)) return D3DERR_NOTAVAILABLE;
  HRESULT hr = D3D_OK;
  Device* made = Device::Create(this, adapter, type, focusWindow, behaviorFlags, parameters, &hr);
  if (!made) return hr;
  *device = made;
  return D3D_OK;
}

}  // namespace platform::d3d8

IDirect3D8* Direct3DCreate8(UINT sdkVersion) {
  if (sdkVersion != D3D_SDK_VERSION || platform::ShouldFail("Direct3DCreate8")) return nullptr;
  return new platform::d3d8::Direct3D();
}
