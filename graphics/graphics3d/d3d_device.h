#pragma once
// The one wrapper of a window's Direct3D device. Every Direct3D call of the engine goes through one of its
// operations under its re-entrant lock; each refuses a lost device, makes one call per state, logs a failed
// call with the result's name, and records what it set in a cache that only the getters read (every
// setter sends its value, whatever the cache holds).

#include <atomic>
#include <memory>
#include <vector>

#include "base/auxiliary/debug_print.h"
#include "base/thread/critical_section.h"
#include "graphics/graphics3d/d3d_material.h"
#include "graphics/graphics3d/d3d_viewport.h"
#include "platform/d3d8.h"
#include "platform/d3dx8.h"

namespace VuskGameSDK4th::Base::Graphics::Graphics3D {

class CDirect3D8;
class CD3DDeviceCaps;
class CD3DPoolTexture;
class CD3DSurface;
class CD3DTexturePool;
class CD3DVertexBuffer;
class ID3DTexture;

// The 3D layer's lock order, outermost first:
//   0. the restore registry's build lock (CRestore3DResourceManager::GetBuildLock): alone for a device
//      restore, shared around a build of resources on another thread
//   1. the device's lock (CD3DDevice::GetLock)
//   2. the restore registry's lock (CRestore3DResourceManager)
//   3. a texture's own lock (CD3DTexture)
//   4. the Direct3D stand-in's own device lock (platform)
// The Direct3D manager's and the device caps' locks are leaves: nothing is called while they are held. A
// thread holding a lock of this list takes only locks further down it (or ones it already holds). So a
// device reset (device, then the registry's release and restore passes, then each resource) and a texture
// made, filled or released on another thread (which takes the device's and the registry's locks before its
// own, since it may register, unregister or call the device) never wait for each other in a circle.
// A layer manager's own lock (the picture preload thread builds under it) comes before the build lock: a
// restore takes the build lock holding none of the layers' locks, and nothing it calls takes one.
class CD3DDevice {
 public:
  /// Creates the device at the window's client size and applies the default state. A failed creation
  /// leaves an object without a device, on which every operation fails.
  explicit CD3DDevice(CDirect3D8* owner);
  /// The device's lock, first of the 3D layer's lock order.
  Thread::CCriticalSection& GetLock() { return m_Lock; }
  /// Finalises every registered resource of the window, then lets the device go.
  virtual ~CD3DDevice();
  CD3DDevice(const CD3DDevice&) = delete;
  CD3DDevice& operator=(const CD3DDevice&) = delete;

  // ---- creation, reset and restore ---------------------------------------------------------------------
  /// Releases any device and tries HAL with hardware vertices, HAL, SW and REF with software vertices.
  /// 0 x 0: the window's client size.
  bool CreateDevice(int width, int height);
  bool RecreateDevice(int width, int height);
  /// Only while the application window is active and the device can be reset; falls back to re-creation.
  bool ResetDevice(int width, int height);
  /// Releases every registered resource of the window, resets, and restores them. Waits first for a build
  /// of resources under way on another thread to end (see CRestore3DResourceManager::GetBuildLock).
  bool RestoreDevice();
  /// True only while RestoreDevice restores the resources it released itself after the device was reset
  /// in place: then resources of the managed and system-memory pools are still whole (Direct3D keeps
  /// them across a Reset), and a resource may take back what it kept instead of rebuilding.
  bool AreKeptResourcesValid() const { return m_bKeptResourcesValid.load(); }
  bool IsDeviceLost();
  bool IsDeviceValid() { return !IsDeviceLost(); }
  void SetUseZBuffer(bool use);
  bool IsUseZBuffer();
  bool IsVSyncPresent();
  void GetScreenSize(int& width, int& height);
  CDirect3D8* GetDirect3D8() { return m_pOwner; }
  CD3DDeviceCaps* GetDeviceCaps();
  IDirect3DDevice8* GetDirect3DDevice();
  /// Tests put a recording wrapper of the current device in its place; the device takes over the
  /// reference it is given and lets the old one go. A member, as the interface pointer is the device's own.
  void ReplaceDirect3DDeviceForTesting(IDirect3DDevice8* device);

  /// A render-target texture of the device's pool (D3DPOOL_DEFAULT); with "DebugMode" on nothing is kept.
  CD3DPoolTexture* CreatePoolTexture(int width, int height, D3DFORMAT format, bool keep);
  void ReleasePoolTexture(CD3DPoolTexture* texture);
  CD3DTexturePool* GetTexturePool() { return m_pTexturePool.get(); }

  // ---- state and drawing -------------------------------------------------------------------------------
  bool ClearTarget(D3DCOLOR colour);
  bool ClearZBuffer(float z);
  bool SetVertexShader(DWORD handle);
  bool SetVertexShaderConstant(DWORD reg, const void* data, DWORD count);
  bool SetVertexBuffer(CD3DVertexBuffer* buffer);
  bool EnableDither(bool enable);
  bool EnableSpecular(bool enable);
  bool EnableAntialias(bool enable);
  bool SetShadeMode(D3DSHADEMODE shade, D3DFILLMODE fill);
  /// The cull mode.
  bool SetRenderState(D3DCULL cull);
  bool SetViewTransform(const D3DMATRIX& matrix);
  bool SetProjectionTransform(const D3DMATRIX& matrix);
  /// Both forced off without a depth buffer.
  bool EnableZBuffer(bool enable, bool write);
  bool SetZBufferFunc(D3DCMPFUNC function);
  bool EnableStencil(bool enable);
  bool EnableAlphaBlend(bool enable);
  bool SetAlphaBlendMode(D3DBLEND source, D3DBLEND dest);
  bool EnableAlphaBlendTest(bool enable);
  bool SetAlphaBlendTestFunc(D3DCMPFUNC function, BYTE reference);
  bool EnableLight(bool enable);
  bool SetLightAmbient(D3DCOLOR colour);
  bool EnableLightObject(int index, bool enable);
  /// A light set is disabled until enabled explicitly; null removes the kept light.
  bool SetLight(int index, const D3DLIGHT8* light);
  /// Null: the all-zero default material.
  bool SetMaterial(const CD3DMaterial* material);
  bool SetTexture(DWORD stage, ID3DTexture* texture);
  bool SetTextureAddressMode(DWORD stage, D3DTEXTUREADDRESS u, D3DTEXTUREADDRESS v);
  bool SetTextureFilter(DWORD stage, D3DTEXTUREFILTERTYPE minFilter, D3DTEXTUREFILTERTYPE magFilter);
  bool SetTextureColorBlendMode(DWORD stage, D3DTEXTUREOP op, DWORD arg1, DWORD arg2);
  bool SetTextureAlphaBlendMode(DWORD stage, D3DTEXTUREOP op, DWORD arg1, DWORD arg2);
  bool EnableFog(bool enable);
  bool SetFogColor(D3DCOLOR colour);
  bool SetFogRange(float start, float end, bool rangeFog);
  bool SetPixelShader(DWORD handle);
  bool SetPixelShaderConstant(DWORD reg, const void* data, DWORD count);
  bool CopyRects(IDirect3DSurface8* dest, IDirect3DSurface8* source, const POINT& destPoint, const RECT& sourceRect);
  /// Each an AddRef'd surface the caller releases, or null.
  IDirect3DSurface8* GetBackBuffer();
  IDirect3DSurface8* GetRenderTargetSurface();
  IDirect3DSurface8* GetRenderZBufferSurface();
  /// Fails without a stream-0 vertex buffer.
  bool DrawPrimitive(D3DPRIMITIVETYPE type, UINT primitiveCount, UINT startVertex);
  bool DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertices, UINT stride);
  bool SetRenderTarget(CD3DSurface* surface);
  bool SetRenderTargetAndZBuffer(CD3DSurface* colour, CD3DSurface* depth);
  bool DefaultRenderTargetAndZBuffer();
  bool SetRenderTargetTexture(ID3DTexture* texture);
  bool SetViewport(const CD3DViewport* viewport);
  /// The device's viewport, or the default one (all 0, MaxZ 1) when it cannot be read.
  CD3DViewport GetViewport();
  bool DefaultViewport();
  bool BeginScene();
  bool EndScene();
  bool Present();
  bool Present(const RECT& rect);
  bool ResourceManagerDiscardBytes(DWORD bytes);
  IDirect3DSurface8* CreateSurface(UINT width, UINT height, D3DFORMAT format);
  IDirect3DSurface8* CreateStencilSurface(UINT width, UINT height, D3DFORMAT format);
  IDirect3DTexture8* CreateTexture(UINT width, UINT height, UINT levels, D3DFORMAT format, D3DPOOL pool,
                                   bool renderTarget, bool depthStencil);
  IDirect3DVertexBuffer8* CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool);
  /// 0 on failure.
  DWORD CreateVertexShader(const DWORD* declaration, const DWORD* function);
  bool DeleteVertexShader(DWORD handle);
  DWORD CreatePixelShader(const DWORD* function);
  bool DeletePixelShader(DWORD handle);
  bool SetViewLookAt(const D3DXVECTOR3& eye, const D3DXVECTOR3& at, const D3DXVECTOR3& up);
  bool SetProjectionPerspective(float nearZ, float farZ, float fov);
  D3DFORMAT GetBackBufferFormat();
  bool IsInScene();
  bool SetDefaultState();

  // Getters of the state cache.
  DWORD GetVertexShader();
  CD3DVertexBuffer* GetVertexBuffer();
  D3DCULL GetRenderState();
  bool IsZBufferEnabled();
  bool IsZBufferWriteEnabled();
  bool IsAlphaBlendEnabled();
  bool IsLightEnabled();
  ID3DTexture* GetTexture(DWORD stage);
  DWORD GetPixelShader();

 private:
  struct StateCache {
    DWORD vertexShader;
    CD3DVertexBuffer* vertexBuffer;
    bool dither, specular, antialias;
    D3DSHADEMODE shadeMode;
    D3DFILLMODE fillMode;
    D3DCULL cullMode;
    bool zEnable, zWrite;
    D3DCMPFUNC zFunc;
    bool stencil;
    bool alphaBlend;
    D3DBLEND srcBlend, destBlend;
    bool alphaTest;
    D3DCMPFUNC alphaFunc;
    BYTE alphaRef;
    bool lighting;
    D3DCOLOR ambient;
    ID3DTexture* texture[D3DMAX_TEXTURESTAGES];
    D3DTEXTUREADDRESS addressU[D3DMAX_TEXTURESTAGES], addressV[D3DMAX_TEXTURESTAGES];
    D3DTEXTUREFILTERTYPE minFilter[D3DMAX_TEXTURESTAGES], magFilter[D3DMAX_TEXTURESTAGES];
    D3DTEXTUREOP colorOp[D3DMAX_TEXTURESTAGES];
    DWORD colorArg1[D3DMAX_TEXTURESTAGES], colorArg2[D3DMAX_TEXTURESTAGES];
    D3DTEXTUREOP alphaOp[D3DMAX_TEXTURESTAGES];
    DWORD alphaArg1[D3DMAX_TEXTURESTAGES], alphaArg2[D3DMAX_TEXTURESTAGES];
    bool fog;
    D3DCOLOR fogColor;
    float fogStart, fogEnd;
    bool rangeFog;
    DWORD pixelShader;
  };
  struct LightRecord {
    int index;
    bool enabled;
    D3DLIGHT8 light;
  };

  /// IsDeviceLost for a caller that holds the device's lock already.
  bool _IsLostLocked();
  bool _IsLostNotResettable();
  void _ReleaseDevice();
  bool _CreateDevice(int width, int height);
  void _ReportFailedCreations();
  void _SetupPresentParameters(D3DPRESENT_PARAMETERS& parameters);
  void _DropBindings();
  void _KeepRenderTargets();
  void _ReleaseKeptRenderTargets();
  /// Logs a failed call as "<cls>::<method>() <call>に失敗[APIReturnValue:<name>]"; true on success.
  bool _Check(HRESULT result, const char* cls, const char* method, const char* call);
  bool _SetRenderState(D3DRENDERSTATETYPE state, DWORD value, const char* method, const char* call);
  bool _SetStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value, const char* method,
                      const char* call);

  Thread::CCriticalSection m_Lock;
  CDirect3D8* m_pOwner = nullptr;
  IDirect3DDevice8* m_pDevice = nullptr;
  int m_ScreenWidth = 0;
  int m_ScreenHeight = 0;
  D3DFORMAT m_BackBufferFormat = 0;
  bool m_bInScene = false;
  bool m_bVSyncPresent = false;
  std::unique_ptr<CD3DTexturePool> m_pTexturePool;
  StateCache m_State{};
  std::vector<LightRecord> m_Lights;
  CD3DMaterial m_Material;
  IDirect3DSurface8* m_pRenderTarget = nullptr;
  IDirect3DSurface8* m_pDepthSurface = nullptr;
  CD3DViewport m_Viewport;
  bool m_bUseZBuffer = false;
  bool m_bResourcesReleased = false;
  // Devices made so far: a Reset that fell back to making a new device changes it.
  unsigned m_DeviceCreations = 0;
  // Failed creations in a row: the device is asked for again every frame, and only the first failure of a
  // run of them is told in full; their number is told when one succeeds or the device object goes.
  unsigned m_FailedCreations = 0;
  // Read without the device's lock: resources ask while holding their own, which comes after it.
  std::atomic<bool> m_bKeptResourcesValid{false};
  // A call that fails at every frame is told once, then counted.
  Auxiliary::CRepeatedLine m_FailedCalls;
};

}  // namespace VuskGameSDK4th::Base::Graphics::Graphics3D
