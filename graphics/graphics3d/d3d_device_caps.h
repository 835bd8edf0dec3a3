#pragma once
// What the engine knows of the display hardware: the adapter's Direct3D capabilities, the texture-memory
// figure that picks the quality tier of the whole system, and the texture bytes in use. Building it
// writes the system report "info.txt" (finished beside the caller: see WriteSystemReport).

#include <future>

#include "base/thread/critical_section.h"
#include "platform/d3d8.h"

namespace VuskGameSDK4th::Base::Graphics::Graphics3D {

class CDirect3D8;

class CD3DDeviceCaps {
 public:
  CD3DDeviceCaps(CDirect3D8* owner, UINT adapter, D3DDEVTYPE type);
  /// Waits for a report still being written.
  virtual ~CD3DDeviceCaps();
  CD3DDeviceCaps(const CD3DDeviceCaps&) = delete;
  CD3DDeviceCaps& operator=(const CD3DDeviceCaps&) = delete;

  /// Total texture memory in bytes. Hardware without pixel shader 1.0 reports 32 here (bytes, on
  /// purpose), so every threshold of the system picks its lowest tier.
  DWORD GetAvailableTextureMem() const { return m_TotalTextureMem; }
  DWORD GetFreeTextureMem() const { return m_FreeTextureMem; }
  /// The device's limits, at most 1024 each (no texture of the engine is larger).
  int GetMaxTextureWidth() const;
  int GetMaxTextureHeight() const;
  void GetMaxTextureSize(int& width, int& height) const;
  int GetMaxTextureBlendStages() const { return static_cast<int>(m_Caps.MaxTextureBlendStages); }
  bool IsSquareTextureOnly() const { return (m_Caps.TextureCaps & D3DPTEXTURECAPS_SQUAREONLY) != 0; }
  bool IsHardwareTnL() const { return (m_Caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT) != 0; }
  /// True when the pixel-shader version is at least major.minor (2.0 satisfies 1.4; 1.3 does not).
  bool IsPixelShaderVersion(int major, int minor) const;
  /// CheckDeviceFormat for a texture of that format; every refusal is logged.
  bool IsTextureFormat(D3DFORMAT format, bool renderTarget, bool depthStencil, D3DFORMAT adapterFormat);
  /// The same against the adapter's current display format.
  bool IsTextureFormat(D3DFORMAT format, bool renderTarget, bool depthStencil);

  /// Texture bytes in use, at four bytes a texel whatever the format. Any thread.
  void AddTextureSize(int width, int height);
  void SubTextureSize(int width, int height);
  int GetTextureTotalSize();

  const D3DCAPS8& GetCaps() const { return m_Caps; }

  /// Rewrites "info.txt" in the per-user data folder. Every figure but the processor clock is read before
  /// it returns; the file is written whole on a thread of its own once the clock's 100 ms measurement has
  /// its figure, so the caller does not wait for the measurement.
  void WriteSystemReport();
  /// Returns once the report last begun is on the disk, or has failed.
  void WaitForSystemReport();

 private:
  UINT m_Adapter;
  D3DDEVTYPE m_DeviceType;
  CDirect3D8* m_pOwner;
  D3DCAPS8 m_Caps{};
  DWORD m_TotalTextureMem = 0;
  DWORD m_FreeTextureMem = 0;
  int m_TextureTotalSize = 0;
  Thread::CCriticalSection m_Lock;
  std::future<void> m_Report;  // the report being finished
};

}  // namespace VuskGameSDK4th::Base::Graphics::Graphics3D
