#include "platform/testing/recording_device.h"

#include <cstdio>
#include <cstring>
#include <type_traits>

namespace platform {
namespace {

std::vector<uint8_t> Bytes(const void* p, size_t size) {
  if (!p) return {};
  const auto* b = static_cast<const uint8_t*>(p);
  return std::vector<uint8_t>(b, b + size);
}

// One argument as a call's text shows it: pointers as "null" or "ptr", floats with "%g", numbers in
// decimal.
std::string Arg(const void* p) { return p ? "ptr" : "null"; }
std::string Arg(float f) {
  char text[32];
  std::snprintf(text, sizeof(text), "%g", static_cast<double>(f));
  return text;
}
template <class T>
  requires(std::is_integral_v<T> || std::is_enum_v<T>)
std::string Arg(T value) {
  return std::to_string(value);
}

// "Name(a, b, c)".
template <class... Args>
std::string CallText(const char* name, const Args&... args) {
  std::string list;
  ((list += list.empty() ? "" : ", ", list += Arg(args)), ...);
  return std::string(name) + "(" + list + ")";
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

// Every recorded call: a failure injected for its text stands in for the call, which then never reaches
// the device; either way the call is recorded with the result its caller sees.
template <class Run>
HRESULT RecordingDevice::Forward(const std::string& call, Run run, std::vector<uint8_t> data) {
  HRESULT result;
  if (!Injected(call, &result)) result = run();
  return Record(call, result, std::move(data));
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

HRESULT RecordingDevice::TestCooperativeLevel() {
  return Forward(CallText("TestCooperativeLevel"), [&] { return inner_->TestCooperativeLevel(); });
}

UINT RecordingDevice::GetAvailableTextureMem() {
  const UINT value = inner_->GetAvailableTextureMem();
  Record(std::string("GetAvailableTextureMem()"), D3D_OK);
  return value;
}

HRESULT RecordingDevice::ResourceManagerDiscardBytes(DWORD bytes) {
  return Forward(CallText("ResourceManagerDiscardBytes", bytes),
                 [&] { return inner_->ResourceManagerDiscardBytes(bytes); });
}

HRESULT RecordingDevice::GetDirect3D(struct IDirect3D8** d3d) {
  return Forward(CallText("GetDirect3D", d3d), [&] { return inner_->GetDirect3D(d3d); });
}

HRESULT RecordingDevice::GetDeviceCaps(D3DCAPS8* caps) {
  return Forward(CallText("GetDeviceCaps", caps), [&] { return inner_->GetDeviceCaps(caps); });
}

HRESULT RecordingDevice::GetDisplayMode(D3DDISPLAYMODE* mode) {
  return Forward(CallText("GetDisplayMode", mode), [&] { return inner_->GetDisplayMode(mode); });
}

HRESULT RecordingDevice::GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS* parameters) {
  return Forward(CallText("GetCreationParameters", parameters),
                 [&] { return inner_->GetCreationParameters(parameters); });
}

HRESULT RecordingDevice::Reset(D3DPRESENT_PARAMETERS* parameters) {
  return Forward(CallText("Reset", parameters), [&] { return inner_->Reset(parameters); });
}

HRESULT RecordingDevice::Present(const RECT* sourceRect, const RECT* destRect, HWND destWindowOverride,
                                 const void* dirtyRegion) {
  return Forward(CallText("Present", sourceRect, destRect, destWindowOverride, dirtyRegion),
                 [&] { return inner_->Present(sourceRect, destRect, destWindowOverride, dirtyRegion); });
}

HRESULT RecordingDevice::GetBackBuffer(UINT index, D3DBACKBUFFER_TYPE type, IDirect3DSurface8** surface) {
  return Forward(CallText("GetBackBuffer", index, type, surface),
                 [&] { return inner_->GetBackBuffer(index, type, surface); });
}

HRESULT RecordingDevice::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                                       D3DPOOL pool, IDirect3DTexture8** texture) {
  return Forward(CallText("CreateTexture", width, height, levels, usage, format, pool, texture),
                 [&] { return inner_->CreateTexture(width, height, levels, usage, format, pool, texture); });
}

HRESULT RecordingDevice::CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                            IDirect3DVertexBuffer8** buffer) {
  return Forward(CallText("CreateVertexBuffer", length, usage, fvf, pool, buffer),
                 [&] { return inner_->CreateVertexBuffer(length, usage, fvf, pool, buffer); });
}

HRESULT RecordingDevice::CreateRenderTarget(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE ms,
                                            BOOL lockable, IDirect3DSurface8** surface) {
  return Forward(CallText("CreateRenderTarget", width, height, format, ms, lockable, surface),
                 [&] { return inner_->CreateRenderTarget(width, height, format, ms, lockable, surface); });
}

HRESULT RecordingDevice::CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE ms,
                                                   IDirect3DSurface8** surface) {
  return Forward(CallText("CreateDepthStencilSurface", width, height, format, ms, surface),
                 [&] { return inner_->CreateDepthStencilSurface(width, height, format, ms, surface); });
}

HRESULT RecordingDevice::CreateImageSurface(UINT width, UINT height, D3DFORMAT format, IDirect3DSurface8** surface) {
  return Forward(CallText("CreateImageSurface", width, height, format, surface),
                 [&] { return inner_->CreateImageSurface(width, height, format, surface); });
}

HRESULT RecordingDevice::CopyRects(IDirect3DSurface8* source, const RECT* sourceRects, UINT count,
                                   IDirect3DSurface8* dest, const POINT* destPoints) {
  std::vector<uint8_t> data = Bytes(sourceRects, sizeof(RECT) * count);
  const std::vector<uint8_t> points = Bytes(destPoints, sizeof(POINT) * count);
  data.insert(data.end(), points.begin(), points.end());
  return Forward(CallText("CopyRects", source, sourceRects, count, dest, destPoints),
                 [&] { return inner_->CopyRects(source, sourceRects, count, dest, destPoints); }, std::move(data));
}

HRESULT RecordingDevice::SetRenderTarget(IDirect3DSurface8* target, IDirect3DSurface8* depth) {
  return Forward(CallText("SetRenderTarget", target, depth), [&] { return inner_->SetRenderTarget(target, depth); });
}

HRESULT RecordingDevice::GetRenderTarget(IDirect3DSurface8** target) {
  return Forward(CallText("GetRenderTarget", target), [&] { return inner_->GetRenderTarget(target); });
}

HRESULT RecordingDevice::GetDepthStencilSurface(IDirect3DSurface8** depth) {
  return Forward(CallText("GetDepthStencilSurface", depth), [&] { return inner_->GetDepthStencilSurface(depth); });
}

HRESULT RecordingDevice::BeginScene() {
  return Forward(CallText("BeginScene"), [&] { return inner_->BeginScene(); });
}

HRESULT RecordingDevice::EndScene() {
  return Forward(CallText("EndScene"), [&] { return inner_->EndScene(); });
}

HRESULT RecordingDevice::Clear(DWORD count, const RECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil) {
  return Forward(CallText("Clear", count, rects, flags, color, z, stencil),
                 [&] { return inner_->Clear(count, rects, flags, color, z, stencil); });
}

HRESULT RecordingDevice::SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) {
  return Forward(CallText("SetTransform", state, matrix), [&] { return inner_->SetTransform(state, matrix); });
}

HRESULT RecordingDevice::GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) {
  return Forward(CallText("GetTransform", state, matrix), [&] { return inner_->GetTransform(state, matrix); });
}

HRESULT RecordingDevice::SetViewport(const D3DVIEWPORT8* viewport) {
  std::vector<uint8_t> data = Bytes(viewport, sizeof(D3DVIEWPORT8));
  return Forward(CallText("SetViewport", viewport), [&] { return inner_->SetViewport(viewport); }, std::move(data));
}

HRESULT RecordingDevice::GetViewport(D3DVIEWPORT8* viewport) {
  return Forward(CallText("GetViewport", viewport), [&] { return inner_->GetViewport(viewport); });
}

HRESULT RecordingDevice::SetMaterial(const D3DMATERIAL8* material) {
  return Forward(CallText("SetMaterial", material), [&] { return inner_->SetMaterial(material); });
}

HRESULT RecordingDevice::GetMaterial(D3DMATERIAL8* material) {
  return Forward(CallText("GetMaterial", material), [&] { return inner_->GetMaterial(material); });
}

HRESULT RecordingDevice::SetLight(DWORD index, const D3DLIGHT8* light) {
  return Forward(CallText("SetLight", index, light), [&] { return inner_->SetLight(index, light); });
}

HRESULT RecordingDevice::GetLight(DWORD index, D3DLIGHT8* light) {
  return Forward(CallText("GetLight", index, light), [&] { return inner_->GetLight(index, light); });
}

HRESULT RecordingDevice::LightEnable(DWORD index, BOOL enable) {
  return Forward(CallText("LightEnable", index, enable), [&] { return inner_->LightEnable(index, enable); });
}

HRESULT RecordingDevice::GetLightEnable(DWORD index, BOOL* enable) {
  return Forward(CallText("GetLightEnable", index, enable), [&] { return inner_->GetLightEnable(index, enable); });
}

HRESULT RecordingDevice::SetRenderState(D3DRENDERSTATETYPE state, DWORD value) {
  return Forward(CallText("SetRenderState", state, value), [&] { return inner_->SetRenderState(state, value); });
}

HRESULT RecordingDevice::GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) {
  return Forward(CallText("GetRenderState", state, value), [&] { return inner_->GetRenderState(state, value); });
}

HRESULT RecordingDevice::GetTexture(DWORD stage, IDirect3DBaseTexture8** texture) {
  return Forward(CallText("GetTexture", stage, texture), [&] { return inner_->GetTexture(stage, texture); });
}

HRESULT RecordingDevice::SetTexture(DWORD stage, IDirect3DBaseTexture8* texture) {
  return Forward(CallText("SetTexture", stage, texture), [&] {
    if (stage == 0) stage0Texture_ = texture;
    return inner_->SetTexture(stage, texture);
  });
}

HRESULT RecordingDevice::GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) {
  return Forward(CallText("GetTextureStageState", stage, type, value),
                 [&] { return inner_->GetTextureStageState(stage, type, value); });
}

HRESULT RecordingDevice::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) {
  return Forward(CallText("SetTextureStageState", stage, type, value),
                 [&] { return inner_->SetTextureStageState(stage, type, value); });
}

HRESULT RecordingDevice::DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) {
  return Forward(CallText("DrawPrimitive", type, startVertex, primitiveCount),
                 [&] { return inner_->DrawPrimitive(type, startVertex, primitiveCount); });
}

HRESULT RecordingDevice::DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertices,
                                         UINT stride) {
  // A list takes three vertices a triangle, strips and fans two more than their primitives; points and
  // lines (which the device refuses) are not copied.
  size_t count = 0;
  if (type == D3DPT_TRIANGLELIST) count = 3 * static_cast<size_t>(primitiveCount);
  if ((type == D3DPT_TRIANGLESTRIP || type == D3DPT_TRIANGLEFAN) && primitiveCount > 0) count = primitiveCount + 2u;
  std::vector<uint8_t> data = Bytes(vertices, count * stride);
  auto draw = [&] {
    // Pre-transformed vertices begin with x, y, z, rhw and the diffuse colour.
    if (vertices != nullptr && stride >= 20) {
      DrawnPrimitive drawn{};
      std::memcpy(&drawn.x, vertices, 4);
      std::memcpy(&drawn.y, static_cast<const char*>(vertices) + 4, 4);
      std::memcpy(&drawn.diffuse, static_cast<const char*>(vertices) + 16, 4);
      drawn.texture = stage0Texture_;
      drawn_.push_back(drawn);
    }
    return inner_->DrawPrimitiveUP(type, primitiveCount, vertices, stride);
  };
  return Forward(CallText("DrawPrimitiveUP", type, primitiveCount, vertices, stride), draw, std::move(data));
}

HRESULT RecordingDevice::CreateVertexShader(const DWORD* declaration, const DWORD* function, DWORD* handle,
                                            DWORD usage) {
  return Forward(CallText("CreateVertexShader", declaration, function, handle, usage),
                 [&] { return inner_->CreateVertexShader(declaration, function, handle, usage); });
}

HRESULT RecordingDevice::SetVertexShader(DWORD handleOrFvf) {
  return Forward(CallText("SetVertexShader", handleOrFvf), [&] { return inner_->SetVertexShader(handleOrFvf); });
}

HRESULT RecordingDevice::GetVertexShader(DWORD* handle) {
  return Forward(CallText("GetVertexShader", handle), [&] { return inner_->GetVertexShader(handle); });
}

HRESULT RecordingDevice::DeleteVertexShader(DWORD handle) {
  return Forward(CallText("DeleteVertexShader", handle), [&] { return inner_->DeleteVertexShader(handle); });
}

HRESULT RecordingDevice::SetVertexShaderConstant(DWORD reg, const void* data, DWORD count) {
  return Forward(CallText("SetVertexShaderConstant", reg, data, count),
                 [&] { return inner_->SetVertexShaderConstant(reg, data, count); }, Bytes(data, 16u * count));
}

HRESULT RecordingDevice::SetStreamSource(UINT stream, IDirect3DVertexBuffer8* buffer, UINT stride) {
  return Forward(CallText("SetStreamSource", stream, buffer, stride),
                 [&] { return inner_->SetStreamSource(stream, buffer, stride); });
}

HRESULT RecordingDevice::GetStreamSource(UINT stream, IDirect3DVertexBuffer8** buffer, UINT* stride) {
  return Forward(CallText("GetStreamSource", stream, buffer, stride),
                 [&] { return inner_->GetStreamSource(stream, buffer, stride); });
}

HRESULT RecordingDevice::CreatePixelShader(const DWORD* function, DWORD* handle) {
  return Forward(CallText("CreatePixelShader", function, handle),
                 [&] { return inner_->CreatePixelShader(function, handle); });
}

HRESULT RecordingDevice::SetPixelShader(DWORD handle) {
  return Forward(CallText("SetPixelShader", handle), [&] { return inner_->SetPixelShader(handle); });
}

HRESULT RecordingDevice::GetPixelShader(DWORD* handle) {
  return Forward(CallText("GetPixelShader", handle), [&] { return inner_->GetPixelShader(handle); });
}

HRESULT RecordingDevice::DeletePixelShader(DWORD handle) {
  return Forward(CallText("DeletePixelShader", handle), [&] { return inner_->DeletePixelShader(handle); });
}

HRESULT RecordingDevice::SetPixelShaderConstant(DWORD reg, const void* data, DWORD count) {
  return Forward(CallText("SetPixelShaderConstant", reg, data, count),
                 [&] { return inner_->SetPixelShaderConstant(reg, data, count); }, Bytes(data, 16u * count));
}

}  // namespace platform
