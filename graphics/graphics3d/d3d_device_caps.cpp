#include "graphics/graphics3d/d3d_device_caps.h"

#include <algorithm>
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <system_error>

#include "base/auxiliary/cpuid.h"
#include "base/auxiliary/debug_print.h"
#include "base/auxiliary/path_functions.h"
#include "base/auxiliary/string_functions.h"
#include "base/auxiliary/system_functions.h"
#include "base/file/file.h"
#include "graphics/graphics3d/d3d_error_string.h"
#include "graphics/graphics3d/direct3d8.h"
#include "platform/durable_file.h"
#include "platform/text_encoding.h"
#include "platform/win_file.h"
#include "platform/win_sysinfo.h"

namespace VuskGameSDK4th::Base::Graphics::Graphics3D {

using Auxiliary::DebugPrint;

namespace {

constexpr int kMaxTextureSide = 1024;

// Names of the display formats the report knows; null for the others.
const char* FormatName(D3DFORMAT format) {
  switch (format) {
    case D3DFMT_R8G8B8: return "R8G8B8";
    case D3DFMT_A8R8G8B8: return "A8R8G8B8";
    case D3DFMT_X8R8G8B8: return "X8R8G8B8";
    case D3DFMT_R5G6B5: return "R5G6B5";
    case D3DFMT_X1R5G5B5: return "X1R5G5B5";
    case D3DFMT_A1R5G5B5: return "A1R5G5B5";
    case D3DFMT_A4R4G4B4: return "A4R4G4B4";
    case D3DFMT_R3G3B2: return "R3G3B2";
    case D3DFMT_A8R3G3B2: return "A8R3G3B2";
    case D3DFMT_X4R4G4B4: return "X4R4G4B4";
    default: return nullptr;
  }
}

// The OS line's text by version code, %d taking the service pack.
const char* const kOsNames[] = {
    "不明なWindows",
    "Windows95以前",
    "Windows95 ServicePack %d",
    "Windows95OSR2 ServicePack %d",
    "Windows98 ServicePack %d",
    "Windows98SE ServicePack %d",
    "WindowsME ServicePack %d",
    "WindowsNT ServicePack %d",
    "Windows2000 ServicePack %d",
    "WindowsXP ServicePack %d",
    "Windows2003Server ServicePack %d",
    "WindowsVista ServicePack %d",
    "WindowsVista Later ServicePack %d",
};

// Every D3DCAPS8 member after DeviceType, in declaration order.
struct CapsField {
  const char* name;
  size_t offset;
  bool isFloat;
};
#define CAPS_INT(member) {#member, offsetof(D3DCAPS8, member), false}
#define CAPS_FLOAT(member) {#member, offsetof(D3DCAPS8, member), true}
const CapsField kCapsFields[] = {
    CAPS_INT(AdapterOrdinal), CAPS_INT(Caps), CAPS_INT(Caps2), CAPS_INT(Caps3), CAPS_INT(PresentationIntervals),
    CAPS_INT(CursorCaps), CAPS_INT(DevCaps), CAPS_INT(PrimitiveMiscCaps), CAPS_INT(RasterCaps), CAPS_INT(ZCmpCaps),
    CAPS_INT(SrcBlendCaps), CAPS_INT(DestBlendCaps), CAPS_INT(AlphaCmpCaps), CAPS_INT(ShadeCaps),
    CAPS_INT(TextureCaps), CAPS_INT(TextureFilterCaps), CAPS_INT(CubeTextureFilterCaps),
    CAPS_INT(VolumeTextureFilterCaps), CAPS_INT(TextureAddressCaps), CAPS_INT(VolumeTextureAddressCaps),
    CAPS_INT(LineCaps), CAPS_INT(MaxTextureWidth), CAPS_INT(MaxTextureHeight), CAPS_INT(MaxVolumeExtent),
    CAPS_INT(MaxTextureRepeat), CAPS_INT(MaxTextureAspectRatio), CAPS_INT(MaxAnisotropy), CAPS_FLOAT(MaxVertexW),
    CAPS_FLOAT(GuardBandLeft), CAPS_FLOAT(GuardBandTop), CAPS_FLOAT(GuardBandRight), CAPS_FLOAT(GuardBandBottom),
    CAPS_FLOAT(ExtentsAdjust), CAPS_INT(StencilCaps), CAPS_INT(FVFCaps), CAPS_INT(TextureOpCaps),
    CAPS_INT(MaxTextureBlendStages), CAPS_INT(MaxSimultaneousTextures), CAPS_INT(VertexProcessingCaps),
    CAPS_INT(MaxActiveLights), CAPS_INT(MaxUserClipPlanes), CAPS_INT(MaxVertexBlendMatrices),
    CAPS_INT(MaxVertexBlendMatrixIndex), CAPS_FLOAT(MaxPointSize), CAPS_INT(MaxPrimitiveCount),
    CAPS_INT(MaxVertexIndex), CAPS_INT(MaxStreams), CAPS_INT(MaxStreamStride), CAPS_INT(VertexShaderVersion),
    CAPS_INT(MaxVertexShaderConst), CAPS_INT(PixelShaderVersion), CAPS_FLOAT(MaxPixelShaderValue),
};
#undef CAPS_INT
#undef CAPS_FLOAT
static_assert(sizeof(kCapsFields) / sizeof(kCapsFields[0]) == 52, "every member after DeviceType");

// The report is built in Shift-JIS, where "%40s" pads by bytes as the labels were laid out, and becomes
// UTF-8 only when it is written (a file for people to read).
class ReportText {
 public:
  void Line(const char* format, ...) __attribute__((format(printf, 2, 3))) {
    char buffer[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    m_Text += buffer;
    m_Text += "\r\n";
  }
  const std::string& Text() const { return m_Text; }

 private:
  std::string m_Text;
};

}  // namespace

CD3DDeviceCaps::CD3DDeviceCaps(CDirect3D8* owner, UINT adapter, D3DDEVTYPE type)
    : m_Adapter(adapter), m_DeviceType(type), m_pOwner(owner) {
  std::memset(&m_Caps, 0, sizeof(m_Caps));
  if (!m_pOwner) return;
  if (!Auxiliary::GetAvailableTextureMemory(m_TotalTextureMem, m_FreeTextureMem))
    m_TotalTextureMem = m_FreeTextureMem = 0;
  IDirect3D8* d3d = m_pOwner->GetDirect3D8();
  if (!d3d) return;
  const HRESULT hr = d3d->GetDeviceCaps(m_Adapter, m_DeviceType, &m_Caps);
  if (FAILED(hr)) {
    std::memset(&m_Caps, 0, sizeof(m_Caps));
    DebugPrint("CD3DDeviceCaps::CD3DDeviceCaps() GetDeviceCaps()に失敗[APIReturnValue:%s]", GetD3DErrorString(hr).c_str());
    return;
  }
  WriteSystemReport();
  // The figure is capped at 32 bytes, not 32 MiB: without pixel shaders every tier drops to its lowest.
  if (!IsPixelShaderVersion(1, 0)) {
    m_TotalTextureMem = std::min<DWORD>(m_TotalTextureMem, 32);
    m_FreeTextureMem = std::min<DWORD>(m_FreeTextureMem, 32);
  }
}

int CD3DDeviceCaps::GetMaxTextureWidth() const {
  return static_cast<int>(std::min<DWORD>(m_Caps.MaxTextureWidth, kMaxTextureSide));
}

int CD3DDeviceCaps::GetMaxTextureHeight() const {
  return static_cast<int>(std::min<DWORD>(m_Caps.MaxTextureHeight, kMaxTextureSide));
}

void CD3DDeviceCaps::GetMaxTextureSize(int& width, int& height) const {
  width = GetMaxTextureWidth();
  height = GetMaxTextureHeight();
}

bool CD3DDeviceCaps::IsPixelShaderVersion(int major, int minor) const {
  const int deviceMajor = static_cast<int>(D3DSHADER_VERSION_MAJOR(m_Caps.PixelShaderVersion));
  const int deviceMinor = static_cast<int>(D3DSHADER_VERSION_MINOR(m_Caps.PixelShaderVersion));
  return deviceMajor > major || (deviceMajor == major && deviceMinor >= minor);
}

bool CD3DDeviceCaps::IsTextureFormat(D3DFORMAT format, bool renderTarget, bool depthStencil,
                                     D3DFORMAT adapterFormat) {
  if (!m_pOwner || !m_pOwner->GetDirect3D8()) return false;
  const DWORD usage = renderTarget ? D3DUSAGE_RENDERTARGET : depthStencil ? D3DUSAGE_DEPTHSTENCIL : 0;
  const HRESULT hr = m_pOwner->GetDirect3D8()->CheckDeviceFormat(m_Adapter, m_DeviceType, adapterFormat, usage,
                                                                D3DRTYPE_TEXTURE, format);
  if (FAILED(hr)) {
    DebugPrint("CD3DDeviceCaps::IsTextureFormat() CheckDeviceFormat()に失敗[APIReturnValue:%s]",
               GetD3DErrorString(hr).c_str());
    return false;
  }
  return true;
}

bool CD3DDeviceCaps::IsTextureFormat(D3DFORMAT format, bool renderTarget, bool depthStencil) {
  if (!m_pOwner || !m_pOwner->GetDirect3D8()) return false;
  D3DDISPLAYMODE mode{};
  const HRESULT hr = m_pOwner->GetDirect3D8()->GetAdapterDisplayMode(m_Adapter, &mode);
  if (FAILED(hr)) {
    DebugPrint("CD3DDeviceCaps::IsTextureFormat() GetAdapterDisplayMode()に失敗[APIReturnValue:%s]",
               GetD3DErrorString(hr).c_str());
    return false;
  }
  return IsTextureFormat(format, renderTarget, depthStencil, mode.Format);
}

void CD3DDeviceCaps::AddTextureSize(int width, int height) {
  Thread::CCriticalLock lock(&m_Lock);
  m_TextureTotalSize += width * height * 4;
}

void CD3DDeviceCaps::SubTextureSize(int width, int height) {
  Thread::CCriticalLock lock(&m_Lock);
  m_TextureTotalSize -= width * height * 4;
}

int CD3DDeviceCaps::GetTextureTotalSize() {
  Thread::CCriticalLock lock(&m_Lock);
  return m_TextureTotalSize;
}

CD3DDeviceCaps::~CD3DDeviceCaps() { WaitForSystemReport(); }

void CD3DDeviceCaps::WaitForSystemReport() {
  if (!m_Report.valid()) return;
  m_Report.wait();
  m_Report = {};  // a report that could not be built (no memory) is one not written, as a failed write
}

void CD3DDeviceCaps::WriteSystemReport() {
  WaitForSystemReport();  // an earlier report reaches the disk before this one replaces it
  const std::string folder = Auxiliary::GetUserDataDirectory();
  Auxiliary::CreateDirectoryTree(folder);
  const std::string path = Auxiliary::CollapseBackslashes(folder + "\\info.txt");

  // Everything but the processor clock is read now, as the caller leaves it; the clock line goes between
  // `r` and `rest` once its figure is known.
  ReportText r;
  ReportText rest;
  r.Line("■■■■■システム情報■■■■■");
  r.Line("%s", Auxiliary::PathForPeople(Auxiliary::GetModuleFilePath()).c_str());
  r.Line("%s", "");

  r.Line("----------System----------");
  DWORD servicePack = 0;
  const int osCode = Auxiliary::GetOSVersionCode(servicePack);
  if (osCode >= 0 && osCode <= 12) {
    char osName[128];
    std::snprintf(osName, sizeof(osName), kOsNames[osCode], static_cast<int>(servicePack & 0xFFFF));
    r.Line("%40s : %s", "OS名", osName);
  }
  const Auxiliary::CCPUID& cpu = Auxiliary::CCPUID::GetInstance();
  r.Line("%40s : %s", "CPU名", cpu.GetBrand().c_str());
  r.Line("%40s : %s", "CPUベンダID", cpu.GetVendor().c_str());
  const uint32_t features = cpu.GetFeatures();
  std::string kinds;
  if (features & Auxiliary::CCPUID::FEATURE_MMX) kinds += "MMX  ";
  if (features & Auxiliary::CCPUID::FEATURE_SSE) kinds += "SSE  ";
  if (features & Auxiliary::CCPUID::FEATURE_SSE2) kinds += "SSE2  ";
  if (features & Auxiliary::CCPUID::FEATURE_3DNOW) kinds += "3DNow!  ";
  if (features & Auxiliary::CCPUID::FEATURE_3DNOW_EXT) kinds += "E3DNow!  ";
  rest.Line("%40s : %s", "CPUタイプ", kinds.c_str());
  MEMORYSTATUS memory{};
  memory.dwLength = sizeof(memory);
  GlobalMemoryStatus(&memory);
  rest.Line("%40s : %6dMB", "最大物理メモリ", static_cast<int>(memory.dwTotalPhys >> 20));
  rest.Line("%40s : %6dMB", "空き物理メモリ", static_cast<int>(memory.dwAvailPhys >> 20));
  rest.Line("%40s : %6dMB", "最大仮想メモリ", static_cast<int>(memory.dwTotalVirtual >> 20));
  rest.Line("%40s : %6dMB", "空き仮想メモリ", static_cast<int>(memory.dwAvailVirtual >> 20));
  rest.Line("%s", "");

  rest.Line("----------Display----------");
  DISPLAY_DEVICEA device{};
  device.cb = sizeof(device);
  if (EnumDisplayDevicesA(nullptr, 0, &device, 0)) {
    rest.Line("%40s : %s", "デバイス種類", device.DeviceName);
    rest.Line("%40s : %s", "デバイス名前", device.DeviceString);
  }
  rest.Line("%40s : %6d MB", "最大VRAM量", static_cast<int>(m_TotalTextureMem >> 20));
  rest.Line("%40s : %6d MB", "空きVRAM量", static_cast<int>(m_FreeTextureMem >> 20));
  rest.Line("%s", "");
  rest.Line("%40s", "○現在の画面構成");
  D3DDISPLAYMODE mode{};
  if (m_pOwner) m_pOwner->GetAdapterDisplayMode(mode, 0);
  rest.Line("%40s : %d", "Width", static_cast<int>(mode.Width));
  rest.Line("%40s : %d", "Height", static_cast<int>(mode.Height));
  rest.Line("%40s : %d", "RefreshRate", static_cast<int>(mode.RefreshRate));
  if (const char* name = FormatName(mode.Format))
    rest.Line("%40s : %s", "Format", name);
  else
    rest.Line("Format : %d(Unknown)", static_cast<int>(mode.Format));
  rest.Line("%s", "");

  rest.Line("----------Display Device Caps----------");
  switch (m_Caps.DeviceType) {
    case D3DDEVTYPE_HAL: rest.Line("%40s : %s", "DeviceType", "HAL"); break;
    case D3DDEVTYPE_REF: rest.Line("%40s : %s", "DeviceType", "REF"); break;
    case D3DDEVTYPE_SW: rest.Line("%40s : %s", "DeviceType", "SW"); break;
    default: rest.Line("%40s : 0x%X(Unkown)", "DeviceType", static_cast<unsigned>(m_Caps.DeviceType)); break;
  }
  const auto* caps = reinterpret_cast<const unsigned char*>(&m_Caps);
  for (const CapsField& field : kCapsFields) {
    if (field.isFloat) {
      float value;
      std::memcpy(&value, caps + field.offset, sizeof(value));
      rest.Line("%40s : %f", field.name, static_cast<double>(value));
    } else {
      DWORD value;
      std::memcpy(&value, caps + field.offset, sizeof(value));
      rest.Line("%40s : 0x%08X", field.name, static_cast<unsigned>(value));
    }
  }
  rest.Line("%s", "");

  rest.Line("----------Display Format----------");
  if (m_pOwner && m_pOwner->GetDirect3D8()) {
    IDirect3D8* d3d = m_pOwner->GetDirect3D8();
    const UINT count = d3d->GetAdapterModeCount(0);
    for (UINT i = 0; i < count; ++i) {
      D3DDISPLAYMODE m{};
      if (FAILED(d3d->EnumAdapterModes(0, i, &m))) continue;
      const char* name = FormatName(m.Format);
      rest.Line("%5d×%5d : %3dHz : %s", static_cast<int>(m.Width), static_cast<int>(m.Height),
             static_cast<int>(m.RefreshRate), name ? name : "Unknown");
    }
  }

  // The clock is measured over 100 ms, begun at the program's start when it was started there: the device
  // and the first frame do not wait for it. The file is written once the figure is known, replaced only when
  // complete and on the disk: a failed write, or a program that ends before it, leaves the last complete
  // report rather than half of a new one.
  auto finish = [path, head = r.Text(), tail = rest.Text()] {
    const DWORD mhz = Auxiliary::MeasuredCpuClock(100);
    char ghz[64];
    std::snprintf(ghz, sizeof(ghz), "%f", static_cast<double>(mhz) / 1000.0);
    ReportText clock;
    clock.Line("%40s : %d MHz ( %s GHz )", "CPU周波数(実測値)", static_cast<int>(mhz), ghz);
    const std::string text = platform::SjisToUtf8(head + clock.Text() + tail);
    platform::ReplaceFileDurably(path, text.data(), text.size());
  };
  try {
    m_Report = std::async(std::launch::async, finish);
  } catch (const std::system_error&) {
    finish();  // no thread to spare: written here, as late as the figure
  }
}

}  // namespace VuskGameSDK4th::Base::Graphics::Graphics3D
