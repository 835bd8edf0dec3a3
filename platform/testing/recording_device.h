#pragma once
// A test double for the engine's state code: wraps a device, records every call with its arguments and
// result in order, and makes chosen calls fail before they reach the device. Calls are recorded as
// "SetRenderState(20, 1)" (numbers in decimal, pointers as "null" or "ptr", floats with "%g").

#include <cstdint>
#include <string>
#include <vector>

#include "platform/com_object.h"
#include "platform/d3d8.h"

namespace platform {

struct RecordedCall {
  std::string call;
  HRESULT result;
  /// What the call pointed at, copied: the vertices of DrawPrimitiveUP, the rectangles and then the points
  /// of CopyRects, the viewport of SetViewport, the four floats of each shader constant. Empty for other
  /// calls and null pointers.
  std::vector<uint8_t> data = {};
};

class RecordingDevice final : public ComObject<IDirect3DDevice8> {
 public:
  /// Takes a reference to inner and releases it when the recorder goes.
  explicit RecordingDevice(IDirect3DDevice8* inner);

  const std::vector<RecordedCall>& Calls() const { return calls_; }
  /// Where each DrawPrimitiveUP of pre-transformed vertices drew: its first vertex, that vertex's colour and
  /// the texture bound to stage 0 at the time (for tests of what lands where).
  struct DrawnPrimitive {
    float x, y;
    DWORD diffuse;
    const void* texture;
  };
  const std::vector<DrawnPrimitive>& Drawn() const { return drawn_; }
  void ClearCalls() {
    calls_.clear();
    drawn_.clear();
  }
  /// The next count calls (negative: all) whose text begins with prefix return result unrun.
  void FailCalls(const std::string& prefix, HRESULT result, int count = -1);

  HRESULT QueryInterface(REFIID riid, void** object) override;
  HRESULT TestCooperativeLevel() override;
  UINT GetAvailableTextureMem() override;
  HRESULT ResourceManagerDiscardBytes(DWORD bytes) override;
  HRESULT GetDirect3D(struct IDirect3D8** d3d) override;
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

 private:
  ~RecordingDevice() override;
  bool Injected(const std::string& call, HRESULT* result);
  template <class Run>
  HRESULT Forward(const std::string& call, Run run, std::vector<uint8_t> data = {});
  HRESULT Record(const std::string& call, HRESULT result, std::vector<uint8_t> data = {});

  struct Failure {
    std::string prefix;
    HRESULT result;
    int count;
  };
  IDirect3DDevice8* inner_;
  std::vector<RecordedCall> calls_;
  std::vector<DrawnPrimitive> drawn_;
  const void* stage0Texture_ = nullptr;
  std::vector<Failure> failures_;
};

}  // namespace platform
