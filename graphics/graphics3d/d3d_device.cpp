#include "graphics/graphics3d/d3d_device.h"

#include <cstring>
#include <mutex>
#include <shared_mutex>

#include "base/auxiliary/debug_print.h"
#include "base/auxiliary/system_functions.h"
#include "graphics/graphics3d/app_window_link.h"
#include "base/appframe/app_initializer.h"
#include "graphics/graphics3d/d3d_device_caps.h"
#include "graphics/graphics3d/d3d_texture_pool.h"
#include "graphics/graphics3d/direct3d8.h"
#include "graphics/graphics3d/restore3d_resource_manager.h"

namespace VuskGameSDK4th::Base::Graphics::Graphics3D {

using Auxiliary::DebugPrint;

namespace {

// Vertical sync needs a 60 Hz display, at least 80 MiB of texture memory and Vista or newer.
constexpr DWORD kVSyncTextureMemory = 0x5000000;
constexpr int kVSyncWindowsVersion = 11;
// Texture memory from which the pool may hold 24 MiB (else 16 MiB, and below the second figure 8 MiB).
constexpr DWORD kLargePoolMemory = 0x4100000;
constexpr DWORD kMediumPoolMemory = 0x2800000;

struct CreationAttempt {
  D3DDEVTYPE type;
  DWORD behaviour;
  const char* failure;
};
const CreationAttempt kAttempts[] = {
    {D3DDEVTYPE_HAL, D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_MULTITHREADED,
     "CD3DDevice::CreateDevice() D3D_HAL/HardwareVertex での作成に失敗"},
    {D3DDEVTYPE_HAL, D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_MULTITHREADED,
     "CD3DDevice::CreateDevice() D3D_HAL/SoftwareVertex での作成に失敗"},
    {D3DDEVTYPE_SW, D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_MULTITHREADED,
     "CD3DDevice::CreateDevice() D3D_SW/SoftwareVertex での作成に失敗"},
    {D3DDEVTYPE_REF, D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_MULTITHREADED,
     "CD3DDevice::CreateDevice() D3D_REF/SoftwareVertex での作成に失敗"},
};

}  // namespace

CD3DDevice::CD3DDevice(CDirect3D8* owner) : m_pTexturePool(std::make_unique<CD3DTexturePool>()) {
  Thread::CCriticalLock lock(&m_Lock);
  std::memset(&m_State, 0, sizeof(m_State));
  m_pOwner = owner;
  SetUseZBuffer(false);
  CreateDevice(0, 0);
  SetDefaultState();
  ResourceManagerDiscardBytes(0);
  _KeepRenderTargets();
  m_Viewport = GetViewport();
  const CD3DDeviceCaps* caps = GetDeviceCaps();
  const DWORD memory = caps ? caps->GetAvailableTextureMem() : 0;
  m_pTexturePool->SetPoolSize(memory >= kLargePoolMemory ? 0x1800000 : memory >= kMediumPoolMemory ? 0x1000000 : 0x800000);
}

CD3DDevice::~CD3DDevice() {
  Thread::CCriticalLock lock(&m_Lock);
  _ReportFailedCreations();
  if (m_pOwner) CRestore3DResourceManager::GetInstance().FinalizeAll(m_pOwner->GetHWnd());
  _ReleaseKeptRenderTargets();
  SetDefaultState();
  ResourceManagerDiscardBytes(0);
  _ReleaseDevice();
  // The pooled textures have given their memory back in the finalise pass; the pool now deletes them.
  m_pTexturePool.reset();
}

CD3DPoolTexture* CD3DDevice::CreatePoolTexture(int width, int height, D3DFORMAT format, bool keep) {
  Thread::CCriticalLock lock(&m_Lock);
  if (!m_pTexturePool) return nullptr;
  const bool debugMode = AppFrame::CAppInitializer::GetInitializerScript().GetInt("DebugMode") != 0;
  return m_pTexturePool->CreateTexture(width, height, format, D3DPOOL_DEFAULT, true, keep && !debugMode);
}

void CD3DDevice::ReleasePoolTexture(CD3DPoolTexture* texture) {
  Thread::CCriticalLock lock(&m_Lock);
  if (m_pTexturePool) m_pTexturePool->ReleaseTexture(texture);
}

void CD3DDevice::_ReleaseDevice() {
  Thread::CCriticalLock lock(&m_Lock);
  if (m_pDevice) m_pDevice->Release();
  m_pDevice = nullptr;
  m_ScreenWidth = m_ScreenHeight = 0;
  m_bInScene = false;
}

void CD3DDevice::_KeepRenderTargets() {
  m_pRenderTarget = GetRenderTargetSurface();
  m_pDepthSurface = GetRenderZBufferSurface();
}

void CD3DDevice::_ReleaseKeptRenderTargets() {
  if (m_pRenderTarget) m_pRenderTarget->Release();
  if (m_pDepthSurface) m_pDepthSurface->Release();
  m_pRenderTarget = nullptr;
  m_pDepthSurface = nullptr;
}

void CD3DDevice::_DropBindings() {
  // The wrappers refuse a lost device, so a resource released while the device is lost cannot unbind
  // itself through them, and the device's own reference would keep a default-pool resource alive and
  // Reset refused. Direct3D takes these calls on a lost device, so they go to it directly.
  m_State.vertexBuffer = nullptr;
  for (auto& texture : m_State.texture) texture = nullptr;
  if (!m_pDevice) return;
  m_pDevice->SetStreamSource(0, nullptr, 0);
  for (DWORD stage = 0; stage < D3DMAX_TEXTURESTAGES; ++stage) m_pDevice->SetTexture(stage, nullptr);
}

void CD3DDevice::_SetupPresentParameters(D3DPRESENT_PARAMETERS& parameters) {
  D3DDISPLAYMODE mode{};
  if (m_pOwner) m_pOwner->GetAdapterDisplayMode(mode, D3DADAPTER_DEFAULT);
  std::memset(&parameters, 0, sizeof(parameters));
  parameters.BackBufferWidth = 0;
  parameters.BackBufferHeight = 0;
  parameters.BackBufferFormat = mode.Format;
  parameters.BackBufferCount = 1;
  parameters.MultiSampleType = D3DMULTISAMPLE_NONE;
  parameters.hDeviceWindow = nullptr;
  parameters.Windowed = TRUE;
  parameters.EnableAutoDepthStencil = m_bUseZBuffer ? TRUE : FALSE;
  parameters.AutoDepthStencilFormat = D3DFMT_D16;
  parameters.Flags = 0;
  parameters.FullScreen_RefreshRateInHz = 0;
  parameters.FullScreen_PresentationInterval = 0;
  const CD3DDeviceCaps* caps = GetDeviceCaps();
  DWORD servicePack = 0;
  m_bVSyncPresent = mode.RefreshRate == 60 && caps && caps->GetAvailableTextureMem() >= kVSyncTextureMemory &&
                    Auxiliary::GetOSVersionCode(servicePack) >= kVSyncWindowsVersion;
  parameters.SwapEffect = m_bVSyncPresent ? D3DSWAPEFFECT_COPY_VSYNC : D3DSWAPEFFECT_COPY;
  m_BackBufferFormat = parameters.BackBufferFormat;
}

bool CD3DDevice::_CreateDevice(int width, int height) {
  if (!m_pOwner) return false;
  if (width == 0 && height == 0) GetAppClientSize(m_pOwner->GetHWnd(), width, height);
  D3DPRESENT_PARAMETERS parameters;
  _SetupPresentParameters(parameters);
  const bool quiet = m_FailedCreations > 0;
  for (const CreationAttempt& attempt : kAttempts) {
    D3DPRESENT_PARAMETERS tried = parameters;
    m_pDevice = m_pOwner->CreateDevice(tried, D3DADAPTER_DEFAULT, attempt.type, attempt.behaviour, quiet);
    if (m_pDevice) break;
    if (!quiet) DebugPrint("%s", attempt.failure);
  }
  if (!m_pDevice) {
    if (!quiet) DebugPrint("CD3DDevice::CreateDevice() 以降Direct3Dを使用することができません");
    ++m_FailedCreations;
    return false;
  }
  _ReportFailedCreations();
  ++m_DeviceCreations;
  m_ScreenWidth = width;
  m_ScreenHeight = height;
  SetDefaultState();
  return true;
}

void CD3DDevice::_ReportFailedCreations() {
  if (m_FailedCreations > 1)
    DebugPrint("CD3DDevice::CreateDevice() 作成の失敗が %u 回続きました", m_FailedCreations);
  m_FailedCreations = 0;
}

bool CD3DDevice::CreateDevice(int width, int height) {
  Thread::CCriticalLock lock(&m_Lock);
  _ReleaseDevice();
  return _CreateDevice(width, height);
}

bool CD3DDevice::RecreateDevice(int width, int height) {
  Thread::CCriticalLock lock(&m_Lock);
  // Only the device goes: the recorded size and the in-scene flag stay until the new one is made.
  if (m_pDevice) m_pDevice->Release();
  m_pDevice = nullptr;
  return _CreateDevice(width, height);
}

bool CD3DDevice::ResetDevice(int width, int height) {
  Thread::CCriticalLock lock(&m_Lock);
  const HWND window = GetAppHWnd();
  if (!window || !IsAppWindowActive(window) || _IsLostNotResettable()) return false;
  if (!m_pOwner) return false;
  if (!m_pDevice) return RecreateDevice(width, height);
  if (width == 0 && height == 0) GetAppClientSize(m_pOwner->GetHWnd(), width, height);
  D3DPRESENT_PARAMETERS parameters;
  _SetupPresentParameters(parameters);
  const HRESULT hr = m_pDevice->Reset(&parameters);
  if (FAILED(hr)) {
    _Check(hr, "CD3DDevice", "ResetDevice", "Reset()");
    return RecreateDevice(width, height);
  }
  m_ScreenWidth = width;
  m_ScreenHeight = height;
  SetDefaultState();
  return true;
}

bool CD3DDevice::RestoreDevice() {
  // A layer built on the preload thread reads the textures it has just made (their sizes, their pixels)
  // until its build ends: the release pass must not take them away in between.
  std::unique_lock<std::shared_mutex> builds(CRestore3DResourceManager::GetInstance().GetBuildLock());
  Thread::CCriticalLock lock(&m_Lock);
  const HWND window = m_pOwner ? m_pOwner->GetHWnd() : nullptr;
  // What the resources keep through the release pass is only good for this very reset: after a failed
  // one (the resources were released by an earlier call) or a new device, they rebuild from their sources.
  const bool releasedNow = !m_bResourcesReleased;
  if (releasedNow) CRestore3DResourceManager::GetInstance().ReleaseAll(window);
  _DropBindings();
  _ReleaseKeptRenderTargets();
  // The flag is cleared before the reset, not after it: the default state the reset sends must reach the
  // device (and the cache) also when an earlier restore failed, or the device would run with Direct3D's
  // own initial states while the cache still holds the old ones.
  m_bResourcesReleased = false;
  const unsigned creations = m_DeviceCreations;
  if (!ResetDevice(m_ScreenWidth, m_ScreenHeight)) {
    m_bResourcesReleased = true;
    return false;
  }
  _KeepRenderTargets();
  m_bKeptResourcesValid = releasedNow && creations == m_DeviceCreations;
  CRestore3DResourceManager::GetInstance().RestoreAll(window);
  m_bKeptResourcesValid = false;
  return true;
}


bool CD3DDevice::IsDeviceLost() {
  Thread::CCriticalLock lock(&m_Lock);
  return _IsLostLocked();
}

bool CD3DDevice::_IsLostLocked() {
  if (!m_pDevice || m_bResourcesReleased) return true;
  return FAILED(m_pDevice->TestCooperativeLevel());
}

bool CD3DDevice::_IsLostNotResettable() {
  Thread::CCriticalLock lock(&m_Lock);
  return m_pDevice && m_pDevice->TestCooperativeLevel() == D3DERR_DEVICELOST;
}

void CD3DDevice::SetUseZBuffer(bool use) {
  Thread::CCriticalLock lock(&m_Lock);
  m_bUseZBuffer = use;
}

bool CD3DDevice::IsUseZBuffer() {
  Thread::CCriticalLock lock(&m_Lock);
  return m_bUseZBuffer;
}

bool CD3DDevice::IsVSyncPresent() {
  Thread::CCriticalLock lock(&m_Lock);
  return m_bVSyncPresent;
}

void CD3DDevice::GetScreenSize(int& width, int& height) {
  Thread::CCriticalLock lock(&m_Lock);
  width = m_ScreenWidth;
  height = m_ScreenHeight;
}

CD3DDeviceCaps* CD3DDevice::GetDeviceCaps() { return m_pOwner ? m_pOwner->GetDeviceCaps() : nullptr; }

IDirect3DDevice8* CD3DDevice::GetDirect3DDevice() {
  Thread::CCriticalLock lock(&m_Lock);
  return m_pDevice;
}

void CD3DDevice::ReplaceDirect3DDeviceForTesting(IDirect3DDevice8* device) {
  Thread::CCriticalLock lock(&m_Lock);
  if (m_pDevice) m_pDevice->Release();
  m_pDevice = device;
}

}  // namespace VuskGameSDK4th::Base::Graphics::Graphics3D
