#include "platform/testing/recording_device.h"

#include <cstdio>
#include <cstring>

namespace platform {
namespace {

std::string Pointer(const void* p) { return p ? "ptr" : "null"; }

std::vector<uint8_t> Bytes(const void* p, size_t size) {
  if (!p) return {};
  const auto* b = static_cast<const uint8_t*>(p);
  return std::vector<uint8_t>(b, b + size);
}

std::string Float(float f) {
  char text[32];
  std::snprintf(text, sizeof(text), "%g", static_cast<double>(f));
  return text;
}

}  // namespace

RecordingDevice::RecordingDevice(IDirect3DDevice8* inner) : inner_(inner) { inner_->AddRef(); }

RecordingDevice::~RecordingDevice() { inner_->Release(); }

void RecordingDevice::FailCalls(const std::string& prefix, HRESULT result, int count) {
  failures_.push_back({prefix, result, count});
}

bool RecordingDevice::Injected(const std::string& call, HRESULT* result) {
  for (auto it = failures_.begin(); it != failures_.end(); ++it) {
    if (call.compare(0, it->prefix.size(), it->prefix) != 0) continue;
    *result = it->result;
    if (it->count > 0 && --it->count == 0) failures_.erase(it);
    return true;
  }
  return false;
}

HRESULT RecordingDevice::Record(const std::string& call, HRESULT result, std::vector<uint8_t> data) {
  calls_.push_back({call, result, std::move(data)});
  return result;
}

HRESULT RecordingDevice::QueryInterface(REFIID riid, void** object) {
  if (!object) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_IDirect3DDevice8) {
    *object = static_cast<IDirect3DDevice8*>(this);
    AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

ULONG RecordingDevice::AddRef() { return ++refs_; }

ULONG RecordingDevice::Release() {
  const ULONG left = --refs_;
  if (left == 0) delete this;
  return left;
}

HRESULT RecordingDevice::TestCooperativeLevel() {
  const std::string call = std::string("TestCooperativeLevel()");
  HRESULT result;
  if (Injected(call, &result)) return Record(call, result);
  return Record(call, inner_->TestCooperativeLevel());
}

UINT RecordingDevice::GetAvailableTextureMem() {
  const UINT value = inner_->GetAvailableTextureMem();
  Record(std::string("GetAvailableTextureMem()"), D3D_OK);
  return value;
}

HRESULT RecordingDevice::ResourceManagerDiscardBytes(DWORD bytes) {
  const std::string call = std::string("ResourceManagerDiscardBytes(") + std::to_string(bytes) + ")";
  HRESULT result;
  if (Injected(call, &result)) return Record(call, result);
  return Record(call, inner_->ResourceManagerDiscardBytes(bytes));
}

HRESULT RecordingDevice::GetDirect3D(struct IDirect3D8** d3d) {
  const std::string call = std::string("GetDirect3D(") + Pointer(d3d) + ")";
  HRESULT result;
  if (Injected(call, &result)) return Record(call, result);
  return Record(call, inner_->GetDirect3D(d3d));
}

HRESULT RecordingDevice::GetDeviceCaps(D3DCAPS8* caps) {
  const std::string call = std::string("GetDeviceCaps(") + Pointer(caps) + ")";
  HRESULT result;
  if (Injected(call, &result)) return Record(call, result);
  return Record(call, inner_->GetDeviceCaps(caps));
}

HRESULT RecordingDevice::GetDisplayMode(D3DDISPLAYMODE* mode) {
  const std::string call = std::string("GetDisplayMode(") + Pointer(mode) + ")";
  HRESULT result;
  if (Injected(call, &result)) return Record(call, result);
  return Record(call, inner_->GetDisplayMode(mode));
}

HRESULT RecordingDevice::GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS* parameters) {
  const std::string call = std::string("GetCreationParameters(") + Pointer(parameters) + ")";
  HRESULT result;
  if (Injected(call, &result)) return Record(call, result);
  return Record(call, inner_->GetCreationParameters(parameters));
}

HRESULT RecordingDevice::Reset(D3DPRESENT_PARAMETERS* parameters) {
  const std::string call = std::string("Reset(") + Pointer(parameters) + ")";
  HRESULT result;
  if (Injected(call, &result)) return Record(call, result);
  return Record(call, inner_->Reset(parameters));
}

HRESULT RecordingDevice::Present(const RECT* sourceRect, const RECT* destRect, HWND destWindowOverride,
                                 const void* dirtyRegion) {
  const std::string call = std::string("Present(") + Pointer(sourceRect) + ", " + Pointer(destRect) + ", " +
                           Pointer(destWindowOverride) + ", " + Pointer(dirtyRegion) + ")";
  HRESULT result;
  if (Injected(call, &result)) return Record(call, result);
  return Record(call, inner_->Present(sourceRect, destRect, destWindowOverride, dirtyRegion));
}

HRESULT RecordingDevice::GetBackBuffer(UINT index, D3DBACKBUFFER_TYPE type, IDirect3DSurface8** surface) {
  const std::string call = std::string("GetBackBuffer(") + std::to_string(index) + ", " + std::to_string(type) + ", " +
                           Pointer(surface) + ")";
  HRESULT result;
  if (Injected(call, &result)) return Record(call, result);
  return Record(call, inner_->GetBackBuffer(index, type, surface));
}

HRESULT RecordingDevice::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                                       D3DPOOL pool, IDirect3DTexture8** texture) {
  const std::string call = std::string("CreateTexture(") + std::to_string(width) + ", " + std::to_string(height) +
                           ", " + std::to_string(levels) + ", " + std::to_string(usage) + ", " +
                           std::to_string(format) + ", " + std::to_string(pool) + ", " + Pointer(texture) + ")";
  HRESULT result;
  if (Injected(call, &result)) return Record(call, result);
  return Record(call, inner_->CreateTexture(width, height, levels, usage, format, pool, texture));
}

HRESULT RecordingDevice::CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                            IDirect3DVertexBuffer8** buffer) {
  const std::string call = std::string("CreateVertexBuffer(") + std::to_string(length) + ", " + std::to_string(usage) +
                           ", " + std::to_string(fvf) + ", " + std::to_string(pool) + ", " + Pointer(buffer) + ")";
  HRESULT result;
  if (Injected(call, &result)) return Record(call, result);
  return Record(call, inner_->CreateVertexBuffer(length, usage, fvf, pool, buffer));
}

HRESULT RecordingDevice::CreateRenderTarget(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE ms,
                                            BOOL lockable, IDirect3DSurface8** surface) {
  const std::string call = std::string("CreateRenderTarget(") + std::to_string(width) + ", " + std::to_string(height) +
                           ", " + std::to_string(format) + ", " + std::to_string(ms) + ", " + std::to_string(lockable) +
                           ", " + Pointer(surface) + ")";
  HRESULT result;
  if (Injected(call, &result)) return Record(call, result);
  return Record(call, inner_->CreateRenderTarget(width, height, format, ms, lockable, surface));
}

HRESULT RecordingDevice::CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE ms,
                                                   IDirect3DSurface8** surface) {
  const std::string call = std::string("CreateDepthStencilSurface(") + std::to_string(width) + ", " +
                           std::to_string(height) + ", " + std::to_string(format) + ", " + std::to_string(ms) + ", " +
                           Pointer(surface) + ")";
  HRESULT result;
  if (Injected(call, &result)) return Record(call, result);
  return Record(call, inner_->CreateDepthStencilSurface(width, height, format, ms, surface));
}

HRESULT RecordingDevice::CreateImageSurface(UINT width, UINT height, D3DFORMAT format, IDirect3DSurface8** surface) {
  const std::string call = std::string("CreateImageSurface(") + std::to_string(width) + ", " + std::to_string(height) +
                           ", " + std::to_string(format) + ", " + Pointer(surface) + ")";
  HRESULT result;
  if (Injected(call, &result)) return Record(call, result);
  return Record(call, inner_->CreateImageSurface(width, height, format, surface));
}

HRESULT RecordingDevice::CopyRects(IDirect3DSurface8* source, const RECT* sourceRects, UINT count,
                                   IDirect3DSurface8* dest, const POINT* destPoints) {
  const std::string call = std::string("CopyRects(") + Pointer(source) + ", " + Pointer(sourceRects) + ", " +
                           std::to_string(count) + ", " + Pointer(dest) + ", " + Pointer(destPoints) + ")";
  std::vector<uint8_t> data = Bytes(sourceRects, sizeof(RECT) * count);
  const std::vector<uint8_t> points = Bytes(destPoints, sizeof(POINT) * count);
  data.insert(data.end(), points.begin(), points.end());
  HRESULT result;
  if (Injected(call, &result)) return Record(call, result, std::move(data));
  return Record(call, inner_->CopyRects(source, sourceRects, count, dest, destPoints), std::move(data));
}

HRESULT RecordingDevice::SetRenderTarget(IDirect3DSurface8* target, IDirect3DSurface8* depth) {
  const std::string call = std::string("SetRenderTarget(") + Pointer(target) + ", " + Pointer(depth) + ")";
  HRESULT result;
  if (Injected(call, &result)) return Record(call, result);
  return Record(call, inner_->SetRenderTarget(target, depth));
}

HRESULT RecordingDevice::GetRenderTarget(IDirect3DSurface8** target) {
  const std::string call = std::string("GetRenderTarget(") + Pointer(target) + ")";
  HRESULT result;
  if (Injected(call, &result)) return Record(call, result);
  return Record(call, inner_->GetRenderTarget(target));
}

HRESULT RecordingDevice::GetDepthStencilSurface(IDirect3DSurface8** depth) {
  const std::string call = std::string("GetDepthStencilSurface(") + Pointer(depth) + ")";
  HRESULT result;
  if (Injected(call, &result)) return Record(call, result);
  return Record(call, inner_->GetDepthStencilSurface(depth));
}

HRESULT RecordingDevice::BeginScene() {
  const std::string call = std::string("BeginScene()");
  HRESULT result;
  if (Injected(call, &result)) return Record(call, result);
  return Record(call, inner_->BeginScene());
}

HRESULT RecordingDevice::EndScene() {
  const std::string call = std::string("EndScene()");
  HRESULT result;
  if (Injected(call, &result)) return Record(call, result);
  return Record(call, inner_->EndScene());
}

HRESULT RecordingDevice::Clear(DWORD count, const RECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil) {
  const std::string call = std::string("Clear(") + std::to_string(count) + ", " + Pointer(rects) + ", " +
                           std::to_string(flags) + ", " + std::to_string(color) + ", " + Float(z) + ", " +
                           std::to_string(stencil) + ")";
  HRESULT result;
  if (Injected(call, &result)) return Record(call, result);
  return Record(call, inner_->Clear(count, rects, flags, color, z, stencil));
}

HRESULT RecordingDevice::SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) {
  const std::string call = std::string("SetTransform(") + std::to_string(state) + ", " + Pointer(matrix) + ")";
  HRESULT result;
  if (Injected(call, &result)) return Record(call, result);
  return Record(call, inner_->SetTransform(state, matrix));
}

HRESULT RecordingDevice::GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) {
  const std::string call = std::string("GetTransform(") + std::to_string(state) + ", " + Pointer(matrix) + ")";
  HRESULT result;
  if (Injected(call, &result)) return Record(call, result);
  return Record(call, inner_->GetTransform(state, matrix));
}

HRESULT RecordingDevice::SetViewport(const D3DVIEWPORT8* viewport) {
  const std::string call = std::string("SetViewport(") + Pointer(viewport) + ")";
  std::vector<uint8_t> data = Bytes(viewport, sizeof(D3DVIEWPORT8));
  HRESULT result;
  if (Injected(call, &result)) return Record(call, result, std::move(data));
  return Record(call, inner_->SetViewport(viewport), std::move(data));
}

HRESULT RecordingDevice::GetViewport(D3DVIEWPORT8* viewport) {
  const std::string call = std::string("GetViewport(") + Pointer(viewport) + ")";
  HRESULT result;
  if (Injected(call, &result)) return Record(call, result);
  return Record(call, inner_->GetViewport(viewport));
}

HRESULT RecordingDevice::SetMaterial(const D3DMATERIAL8* material) {
  const std::string call = std::string("SetMaterial(") + Pointer(material) + ")";
  HRESULT result;
  if (Injected(call, &result)) return Record(call, result);
  return Record(call, inner_->SetMaterial(material));
}

HRESULT RecordingDevice::GetMaterial(D3DMATERIAL8* material) {
  const std::string call = std::string("GetMaterial(") + Pointer(material) + ")";
  HRESULT result;
  if (Injected(call, &result)) return Record(call, result);
  return Record(call, inner_->GetMaterial(material));
}

HRESULT RecordingDevice::SetLight(DWORD index, const D3DLIGHT8* light) {
  const std::string call = std::string("SetLight(") + std::to_string(index) + ", " + Pointer(light) + ")";
  HRESULT result;
  if (Injected(call, &result)) return Record(call, result);
  return Record(call, inner_->SetLight(index, light));
}

HRESULT RecordingDevice::GetLight(DWORD index, D3DLIGHT8* light) {
  const std::string call = std::string("GetLight(") + std::to_string(index) + ", " + Pointer(light) + ")";
  HRESULT result;
  if (Injected(call, &result)) return Record(call, result);
  return Record(call, inner_->GetLight(index, light));
}

HRESULT RecordingDevice::LightEnable(DWORD index, BOOL enable) {
  const std::string call = std::string("LightEnable(") + std::to_string(index) + ", " + std::to_string(enable) + ")";
  HRESULT result;
  if (Injected(call, &result)) return Record(call, result);
  return Record(call, inner_->LightEnable(index, enable));
}

HRESULT RecordingDevice::GetLightEnable(DWORD index, BOOL* enable) {
  const std::string call = std::string("GetLightEnable(") + std::to_string(index) + ", " + Pointer(enable) + ")";
  HRESULT result;
  if (Injected(call, &result)) return Record(call, result);
  return Record(call, inner_->GetLightEnable(index, enable));
}

HRESULT RecordingDevice::SetRenderState(D3DRENDERSTATETYPE state, DWORD value) {
  const std::string call = std::string("SetRenderState(") + std::to_string(state) + ", " + std::to_string(value) + ")";
  HRESULT result;
  if (Injected(call, &result)) return Record(call, result);
  return Record(call, inner_->SetRenderState(state, value));
}

HRESULT RecordingDevice::GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) {
  const std::string call = std::string("GetRenderState(") + std::to_string(state) + ", " + Pointer(value) + ")";
  HRESULT result;
  if (Injected(call, &result)) return Record(call, result);
  return Record(call, inner_->GetRenderState(state, value));
}

HRESULT RecordingDevice::GetTexture(DWORD stage, IDirect3DBaseTexture8** texture) {
  const std::string call = std::string("GetTexture(") + std::to_string(stage) + ", " + Pointer(texture) + ")";
  HRESULT result;
  if (Injected(call, &result)) return Record(call, result);
  return Record(call, inner_->GetTexture(stage, texture));
}

HRESULT RecordingDevice::SetTexture(DWORD stage, IDirect3DBaseTexture8* texture) {
  const std::string call = std::string("SetTexture(") + std::to_string(stage) + ", " + Pointer(texture) + ")";
  HRESULT result;
  if (Injected(call, &result)) return Record(call, result);
  if (stage == 0) stage0Texture_ = texture;
  return Record(call, inner_->SetTexture(stage, texture));
}

HRESULT RecordingDevice::GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) {
  const std::string call = std::string("GetTextureStageState(") + std::to_string(stage) + ", " + std::to_string(type) +
                           ", " + Pointer(value) + ")";
  HRESULT result;
  if (Injected(call, &result)) return Record(call, result);
  return Record(call, inner_->GetTextureStageState(stage, type, value));
}

HRESULT RecordingDevice::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) {
  const std::string call = std::string("SetTextureStageState(") + std::to_string(stage) + ", " + std::to_string(type) +
                           ", " + std::to_string(value) + ")";
  HRESULT result;
  if (Injected(call, &result)) return Record(call, result);
  return Record(call, inner_->SetTextureStageState(stage, type, value));
}

HRESULT RecordingDevice::DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) {
  const std::string call = std::string("DrawPrimitive(") + std::to_string(type) + ", " + std::to_string(startVertex) +
                           ", " + std::to_string(primitiveCount) + ")";
  HRESULT result;
  if (Injected(call, &result)) return Record(call, result);
  return Record(call, inner_->DrawPrimitive(type, startVertex, primitiveCount));
}

HRESULT RecordingDevice::DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertices,
                                         UINT stride) {
  const std::string call = std::string("DrawPrimitiveUP(") + std::to_string(type) + ", " +
                           std::to_string(primitiveCount) + ", " + Pointer(vertices) + ", " + std::to_string(stride) +
                           ")";
  // A list takes three vertices a triangle, strips and fans two more than their primitives; points and
  // lines (which the device refuses) are not copied.
  size_t count = 0;
  if (type == D3DPT_TRIANGLELIST) count = 3 * static_cast<size_t>(primitiveCount);
  if ((type == D3DPT_TRIANGLESTRIP || type == D3DPT_TRIANGLEFAN) && primitiveCount > 0) count = primitiveCount + 2u;
  std::vector<uint8_t> data = Bytes(vertices, count * stride);
  HRESULT result;
  if (Injected(call, &result)) return Record(call, result, std::move(data));
  // Pre-transformed vertices begin with x, y, z, rhw and the diffuse colour.
  if (vertices != nullptr && stride >= 20) {
    DrawnPrimitive drawn{};
    std::memcpy(&drawn.x, vertices, 4);
    std::memcpy(&drawn.y, static_cast<const char*>(vertices) + 4, 4);
    std::memcpy(&drawn.diffuse, static_cast<const char*>(vertices) + 16, 4);
    drawn.texture = stage0Texture_;
    drawn_.push_back(drawn);
  }
  return Record(call, inner_->DrawPrimitiveUP(type, primitiveCount, vertices, stride), std::move(data));
}

HRESULT RecordingDevice::CreateVertexShader(const DWORD* declaration, const DWORD* function, DWORD* handle,
                                            DWORD usage) {
  const std::string call = std::string("CreateVertexShader(") + Pointer(declaration) + ", " + Pointer(function) + ", " +
                           Pointer(handle) + ", " + std::to_string(usage) + ")";
  HRESULT result;
  if (Injected(call, &result)) return Record(call, result);
  return Record(call, inner_->CreateVertexShader(declaration, function, handle, usage));
}

HRESULT RecordingDevice::SetVertexShader(DWORD handleOrFvf) {
  const std::string call = std::string("SetVertexShader(") + std::to_string(handleOrFvf) + ")";
  HRESULT result;
  if (Injected(call, &result)) return Record(call, result);
  return Record(call, inner_->SetVertexShader(handleOrFvf));
}

HRESULT RecordingDevice::GetVertexShader(DWORD* handle) {
  const std::string call = std::string("GetVertexShader(") + Pointer(handle) + ")";
  HRESULT result;
  if (Injected(call, &result)) return Record(call, result);
  return Record(call, inner_->GetVertexShader(handle));
}

HRESULT RecordingDevice::DeleteVertexShader(DWORD handle) {
  const std::string call = std::string("DeleteVertexShader(") + std::to_string(handle) + ")";
  HRESULT result;
  if (Injected(call, &result)) return Record(call, result);
  return Record(call, inner_->DeleteVertexShader(handle));
}

HRESULT RecordingDevice::SetVertexShaderConstant(DWORD reg, const void* data, DWORD count) {
  const std::string call = std::string("SetVertexShaderConstant(") + std::to_string(reg) + ", " + Pointer(data) + ", " +
                           std::to_string(count) + ")";
  HRESULT result;
  if (Injected(call, &result)) return Record(call, result);
  return Record(call, inner_->SetVertexShaderConstant(reg, data, count));
}

HRESULT RecordingDevice::SetStreamSource(UINT stream, IDirect3DVertexBuffer8* buffer, UINT stride) {
  const std::string call = std::string("SetStreamSource(") + std::to_string(stream) + ", " + Pointer(buffer) + ", " +
                           std::to_string(stride) + ")";
  HRESULT result;
  if (Injected(call, &result)) return Record(call, result);
  return Record(call, inner_->SetStreamSource(stream, buffer, stride));
}

HRESULT RecordingDevice::GetStreamSource(UINT stream, IDirect3DVertexBuffer8** buffer, UINT* stride) {
  const std::string call =
      std::string("GetStreamSource(") + std::to_string(stream) + ", " + Pointer(buffer) + ", " + Pointer(stride) + ")";
  HRESULT result;
  if (Injected(call, &result)) return Record(call, result);
  return Record(call, inner_->GetStreamSource(stream, buffer, stride));
}

HRESULT RecordingDevice::CreatePixelShader(const DWORD* function, DWORD* handle) {
  const std::string call = std::string("CreatePixelShader(") + Pointer(function) + ", " + Pointer(handle) + ")";
  HRESULT result;
  if (Injected(call, &result)) return Record(call, result);
  return Record(call, inner_->CreatePixelShader(function, handle));
}

HRESULT RecordingDevice::SetPixelShader(DWORD handle) {
  const std::string call = std::string("SetPixelShader(") + std::to_string(handle) + ")";
  HRESULT result;
  if (Injected(call, &result)) return Record(call, result);
  return Record(call, inner_->SetPixelShader(handle));
}

HRESULT RecordingDevice::GetPixelShader(DWORD* handle) {
  const std::string call = std::string("GetPixelShader(") + Pointer(handle) + ")";
  HRESULT result;
  if (Injected(call, &result)) return Record(call, result);
  return Record(call, inner_->GetPixelShader(handle));
}

HRESULT RecordingDevice::DeletePixelShader(DWORD handle) {
  const std::string call = std::string("DeletePixelShader(") + std::to_string(handle) + ")";
  HRESULT result;
  if (Injected(call, &result)) return Record(call, result);
  return Record(call, inner_->DeletePixelShader(handle));
}

HRESULT RecordingDevice::SetPixelShaderConstant(DWORD reg, const void* data, DWORD count) {
  const std::string call = std::string("SetPixelShaderConstant(") + std::to_string(reg) + ", " + Pointer(data) + ", " +
                           std::to_string(count) + ")";
  HRESULT result;
  if (Injected(call, &result)) return Record(call, result);
  return Record(call, inner_->SetPixelShaderConstant(reg, data, count));
}

}  // namespace platform
