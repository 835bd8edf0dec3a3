#pragma once
// IDirect3DDevice8 over the software rasteriser. One recursive lock serialises the device's state and
// drawing; resources keep their own locks, so another thread can lock a texture while a draw runs.

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/com_object.h"
#include "platform/d3d8/device_link.h"
#include "platform/d3d8/frame_repeat.h"
#include "platform/d3d8/rasterizer.h"
#include "platform/d3d8/shader_program.h"
#include "platform/d3d8/vertex_pipeline.h"

namespace platform::d3d8 {

class Surface;
class VertexBuffer;

class Device final : public ComObject<IDirect3DDevice8> {
 public:
  /// Null with *result set when the parameters are refused.
  static Device* Create(IDirect3D8* d3d, UINT adapter, D3DDEVTYPE type, HWND focus, DWORD flags,
                        D3DPRESENT_PARAMETERS* parameters, HRESULT* result);

  HRESULT QueryInterface(REFIID riid, void** object) override;
  HRESULT TestCooperativeLevel() override;
  UINT GetAvailableTextureMem() override;
  HRESULT ResourceManagerDiscardBytes(DWORD bytes) override { return D3D_OK; }
  HRESULT GetDirect3D(IDirect3D8** d3d) override;
  HRESULT GetDeviceCaps(D3DCAPS8* caps) override;
  HRESULT GetDisplayMode(D3DDISPLAYMODE* mode) override;
  HRESULT GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS* parameters) override;
  HRESULT Reset(D3DPRESENT_PARAMETERS* parameters) override;
  HRESULT Present(const RECT* sourceRect, const RECT* destRect, HWND destWindowOverride,
                  const void* dirtyRegion) override;
  HRESULT GetBackBuffer(UINT index, D3DBACKBUFFER_TYPE type, IDirect3DSurface8** surface) override;
  HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                        IDirect3DTexture8** texture) override;
  HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                             IDirect3DVertexBuffer8** buffer) override;
  HRESULT CreateRenderTarget(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE ms, BOOL lockable,
                             IDirect3DSurface8** surface) override;
  HRESULT CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE ms,
                                    IDirect3DSurface8** surface) override;
  HRESULT CreateImageSurface(UINT width, UINT height, D3DFORMAT format, IDirect3DSurface8** surface) override;
  HRESULT CopyRects(IDirect3DSurface8* source, const RECT* sourceRects, UINT count, IDirect3DSurface8* dest,
                    const POINT* destPoints) override;
  HRESULT SetRenderTarget(IDirect3DSurface8* target, IDirect3DSurface8* depth) override;
  HRESULT GetRenderTarget(IDirect3DSurface8** target) override;
  HRESULT GetDepthStencilSurface(IDirect3DSurface8** depth) override;
  HRESULT BeginScene() override;
  HRESULT EndScene() override;
  HRESULT Clear(DWORD count, const RECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil) override;
  HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override;
  HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) override;
  HRESULT SetViewport(const D3DVIEWPORT8* viewport) override;
  HRESULT GetViewport(D3DVIEWPORT8* viewport) override;
  HRESULT SetMaterial(const D3DMATERIAL8* material) override;
  HRESULT GetMaterial(D3DMATERIAL8* material) override;
  HRESULT SetLight(DWORD index, const D3DLIGHT8* light) override;
  HRESULT GetLight(DWORD index, D3DLIGHT8* light) override;
  HRESULT LightEnable(DWORD index, BOOL enable) override;
  HRESULT GetLightEnable(DWORD index, BOOL* enable) override;
  HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override;
  HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) override;
  HRESULT GetTexture(DWORD stage, IDirect3DBaseTexture8** texture) override;
  HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture8* texture) override;
  HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) override;
  HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) override;
  HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) override;
  HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertices, UINT stride) override;
  HRESULT CreateVertexShader(const DWORD* declaration, const DWORD* function, DWORD* handle, DWORD usage) override;
  HRESULT SetVertexShader(DWORD handleOrFvf) override;
  HRESULT GetVertexShader(DWORD* handle) override;
  HRESULT DeleteVertexShader(DWORD handle) override;
  HRESULT SetVertexShaderConstant(DWORD reg, const void* data, DWORD count) override;
  HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer8* buffer, UINT stride) override;
  HRESULT GetStreamSource(UINT stream, IDirect3DVertexBuffer8** buffer, UINT* stride) override;
  HRESULT CreatePixelShader(const DWORD* function, DWORD* handle) override;
  HRESULT SetPixelShader(DWORD handle) override;
  HRESULT GetPixelShader(DWORD* handle) override;
  HRESULT DeletePixelShader(DWORD handle) override;
  HRESULT SetPixelShaderConstant(DWORD reg, const void* data, DWORD count) override;

  /// Draws the calls held back of a frame that repeats the last one; for a surface about to change.
  void DrawPendingFrame();

  /// Draws held back whose target or textures are these pixels are drawn now (all held draws with
  /// them); for a lock, which is about to read or change them, and a surface about to go.
  void FlushDrawsTouching(const uint8_t* bits);

 private:
  Device(IDirect3D8* d3d, UINT adapter, D3DDEVTYPE type, HWND focus, DWORD flags);
  ~Device() override;
  HRESULT ApplyPresentParameters(D3DPRESENT_PARAMETERS* parameters);
  void SetDefaultStates();
  void ReleaseBindings();
  HRESULT Draw(D3DPRIMITIVETYPE type, UINT primitiveCount, const uint8_t* data, size_t available, UINT stride);
  void Rasterize(const RasterState& state, const RasterVertex* vertices, size_t vertexCount,
                 const std::vector<uint32_t>& indices);
  void Submit(const RasterState& state, const RasterVertex* vertices, const uint32_t* indices, int triangleCount);
  void FlushDraws();
  HRESULT BuildRasterState(RasterState* state);
  RECT Scissor() const;

  std::recursive_mutex mutex_;
  uint64_t presents_ = 0;  // Presents tried while not lost (the profile's forced loss counts them)
  DeviceLinkPtr link_;
  IDirect3D8* d3d_;
  D3DDEVICE_CREATION_PARAMETERS creation_;
  D3DPRESENT_PARAMETERS present_{};
  Surface* backBuffer_ = nullptr;
  Surface* renderTarget_ = nullptr;
  Surface* depth_ = nullptr;
  D3DVIEWPORT8 viewport_{};
  // Render and stage states are stored atomically (under the lock): a setter giving a state the value it
  // has already changes nothing, and returns having read it without the lock. It is then as if it had run
  // at the moment of that read, as one call with the lock would have. Read under the lock, they are plain.
  static DWORD LoadState(DWORD& slot) { return std::atomic_ref<DWORD>(slot).load(std::memory_order_relaxed); }
  static void StoreState(DWORD& slot, DWORD value) {
    std::atomic_ref<DWORD>(slot).store(value, std::memory_order_relaxed);
  }
  alignas(std::atomic_ref<DWORD>::required_alignment) DWORD renderStates_[D3DRS_LAST]{};
  alignas(std::atomic_ref<DWORD>::required_alignment) DWORD stageStates_[kMaxStages][D3DTSS_LAST]{};
  IDirect3DBaseTexture8* textures_[kMaxStages]{};
  std::map<DWORD, D3DMATRIX> transforms_;
  D3DMATERIAL8 material_{};
  std::map<DWORD, std::pair<D3DLIGHT8, BOOL>> lights_;
  alignas(std::atomic_ref<DWORD>::required_alignment) DWORD vertexShader_ = 0;  // as the states
  std::map<DWORD, std::unique_ptr<VertexShader>> vertexShaders_;
  DWORD nextVertexShader_ = 1;
  DWORD pixelShader_ = 0;
  std::map<DWORD, std::unique_ptr<ShaderProgram>> pixelShaders_;
  DWORD nextPixelShader_ = 1;
  float vsConst_[96][4]{};
  float psConst_[8][4]{};
  VertexBuffer* stream_ = nullptr;
  UINT streamStride_ = 0;
  bool inScene_ = false;
  // Draw's vertex stage and its storage (only Draw uses it, under the lock, and nothing it calls draws again).
  VertexPipeline pipeline_;
  // Draws into one render target held back until something reads or changes what they touch: a lock of
  // their target or a texture, or the end of a surface they touch (FlushDrawsTouching), a copy, a clear, a
  // present, another target, a deleted pixel shader, a reset or the scene's end; then drawn together, their
  // rows spread over the worker threads once. Binding another texture does not end them: they keep the
  // pixels they sample by view, and those pixels stay until one of the above.
  DrawBatch held_;
  // The draws into the back buffer, through held_ like any other.
  FrameRepeat repeat_{link_.get(),
                      {[this](const RasterState& state, const RasterVertex* vertices, const uint32_t* indices,
                              int triangleCount) { Submit(state, vertices, indices, triangleCount); },
                       [this] { FlushDraws(); }}};
};

}  // namespace platform::d3d8
