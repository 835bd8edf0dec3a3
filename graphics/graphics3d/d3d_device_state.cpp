// The state setters, drawing calls and resource creation of CD3DDevice.

#include <cmath>
#include <cstring>
#include <numbers>

#include "base/auxiliary/debug_print.h"
#include "base/math/matrix.h"
#include "graphics/graphics3d/app_window_link.h"
#include "graphics/graphics3d/d3d_device.h"
#include "graphics/graphics3d/d3d_error_string.h"
#include "graphics/graphics3d/d3d_surface.h"
#include "graphics/graphics3d/d3d_vertex_buffer.h"
#include "graphics/graphics3d/direct3d8.h"
#include "graphics/graphics3d/id3d_texture.h"

namespace VuskGameSDK4th::Base::Graphics::Graphics3D {

using Auxiliary::DebugPrint;

// The printed call names the state, so a failure line tells which of a pair failed.
#define RS_CALL(state) "SetRenderState(" #state ")"
#define TSS_CALL(state) "SetTextureStageState(" #state ")"

// The common head of every wrapper: the lock for the whole call and no Direct3D call on a lost device. The
// loss test runs under the lock just taken, so it need not take it a second time.
#define DEVICE_GUARD(failure)              \
  Thread::CCriticalLock lock(&m_Lock);     \
  if (_IsLostLocked()) return failure
#define DEPTH_GUARD(failure)                        \
  Thread::CCriticalLock lock(&m_Lock);              \
  if (_IsLostLocked() || !m_bUseZBuffer) return failure

// Deliberate: a few setters have always logged their failures under another class than the device's
// ("CD3DTexture::" for the shader constants and the pixel shader, "D3DDevice::" for SetTexture). The
// lines stay as they always read, because those who read the run log search for them as they are.
constexpr char kShaderSetterLogClass[] = "CD3DTexture";
constexpr char kSetTextureLogClass[] = "D3DDevice";

bool CD3DDevice::_Check(HRESULT result, const char* cls, const char* method, const char* call) {
  if (SUCCEEDED(result)) return true;
  m_FailedCalls.Print("%s::%s() %sに失敗[APIReturnValue:%s]", cls, method, call, GetD3DErrorString(result).c_str());
  return false;
}

bool CD3DDevice::_SetRenderState(D3DRENDERSTATETYPE state, DWORD value, const char* method, const char* call) {
  return _Check(m_pDevice->SetRenderState(state, value), "CD3DDevice", method, call);
}

bool CD3DDevice::_SetStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value, const char* method,
                                const char* call) {
  return _Check(m_pDevice->SetTextureStageState(stage, type, value), "CD3DDevice", method, call);
}

bool CD3DDevice::ClearTarget(D3DCOLOR colour) {
  DEVICE_GUARD(false);
  return _Check(m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET, colour, 0.0f, 0), "CD3DDevice", "ClearTarget",
                "Clear()");
}

bool CD3DDevice::ClearZBuffer(float z) {
  DEPTH_GUARD(false);
  return _Check(m_pDevice->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, z, 0), "CD3DDevice", "ClearZBuffer", "Clear()");
}

bool CD3DDevice::SetVertexShader(DWORD handle) {
  DEVICE_GUARD(false);
  // Handle 0 means "none": there is nothing to send, only the cache forgets the last one.
  if (handle == 0) {
    m_State.vertexShader = 0;
    return true;
  }
  if (!_Check(m_pDevice->SetVertexShader(handle), "CD3DDevice", "SetVertexShader", "SetVertexShader()")) return false;
  m_State.vertexShader = handle;
  return true;
}

bool CD3DDevice::SetVertexShaderConstant(DWORD reg, const void* data, DWORD count) {
  DEVICE_GUARD(false);
  return _Check(m_pDevice->SetVertexShaderConstant(reg, data, count), kShaderSetterLogClass, "SetVertexShaderConstant",
                "SetVertexShaderConstant()");
}

bool CD3DDevice::SetVertexBuffer(CD3DVertexBuffer* buffer) {
  DEVICE_GUARD(false);
  m_State.vertexBuffer = nullptr;
  IDirect3DVertexBuffer8* d3dBuffer = buffer ? buffer->GetD3DVertexBuffer() : nullptr;
  const UINT stride = buffer ? static_cast<UINT>(buffer->GetStride()) : 0;
  if (!_Check(m_pDevice->SetStreamSource(0, d3dBuffer, stride), "CD3DDevice", "SetVertexBuffer", "SetStreamSource()"))
    return false;
  m_State.vertexBuffer = buffer;
  return true;
}

bool CD3DDevice::EnableDither(bool enable) {
  DEVICE_GUARD(false);
  if (!_SetRenderState(D3DRS_DITHERENABLE, enable, "EnableDither", RS_CALL(D3DRS_DITHERENABLE))) return false;
  m_State.dither = enable;
  return true;
}

bool CD3DDevice::EnableSpecular(bool enable) {
  DEVICE_GUARD(false);
  if (!_SetRenderState(D3DRS_SPECULARENABLE, enable, "EnableSpecular", RS_CALL(D3DRS_SPECULARENABLE))) return false;
  m_State.specular = enable;
  return true;
}

bool CD3DDevice::EnableAntialias(bool enable) {
  DEVICE_GUARD(false);
  if (!_SetRenderState(D3DRS_EDGEANTIALIAS, enable, "EnableAntialias", RS_CALL(D3DRS_EDGEANTIALIAS))) return false;
  m_State.antialias = enable;
  return true;
}

bool CD3DDevice::SetShadeMode(D3DSHADEMODE shade, D3DFILLMODE fill) {
  DEVICE_GUARD(false);
  if (!_SetRenderState(D3DRS_SHADEMODE, shade, "SetShadeMode", RS_CALL(D3DRS_SHADEMODE))) return false;
  m_State.shadeMode = shade;
  if (!_SetRenderState(D3DRS_FILLMODE, fill, "SetShadeMode", RS_CALL(D3DRS_FILLMODE))) return false;
  m_State.fillMode = fill;
  return true;
}

bool CD3DDevice::SetRenderState(D3DCULL cull) {
  DEVICE_GUARD(false);
  if (!_SetRenderState(D3DRS_CULLMODE, cull, "SetRenderState", RS_CALL(D3DRS_CULLMODE))) return false;
  m_State.cullMode = cull;
  return true;
}

bool CD3DDevice::SetViewTransform(const D3DMATRIX& matrix) {
  DEVICE_GUARD(false);
  return _Check(m_pDevice->SetTransform(D3DTS_VIEW, &matrix), "CD3DDevice", "SetViewTransform", "SetTransform()");
}

bool CD3DDevice::SetProjectionTransform(const D3DMATRIX& matrix) {
  DEVICE_GUARD(false);
  return _Check(m_pDevice->SetTransform(D3DTS_PROJECTION, &matrix), "CD3DDevice", "SetProjectionTransform",
                "SetTransform()");
}

bool CD3DDevice::EnableZBuffer(bool enable, bool write) {
  DEVICE_GUARD(false);
  if (!m_bUseZBuffer) enable = write = false;
  if (!_SetRenderState(D3DRS_ZENABLE, enable, "EnableZBuffer", RS_CALL(D3DRS_ZENABLE))) return false;
  m_State.zEnable = enable;
  if (!_SetRenderState(D3DRS_ZWRITEENABLE, write, "EnableZBuffer", RS_CALL(D3DRS_ZWRITEENABLE))) return false;
  m_State.zWrite = write;
  return true;
}

bool CD3DDevice::SetZBufferFunc(D3DCMPFUNC function) {
  DEPTH_GUARD(false);
  if (!_SetRenderState(D3DRS_ZFUNC, function, "SetZBufferFunc", RS_CALL(D3DRS_ZFUNC))) return false;
  m_State.zFunc = function;
  return true;
}

bool CD3DDevice::EnableStencil(bool enable) {
  DEVICE_GUARD(false);
  if (!m_bUseZBuffer) enable = false;
  if (!_SetRenderState(D3DRS_STENCILENABLE, enable, "EnableStencil", RS_CALL(D3DRS_STENCILENABLE))) return false;
  m_State.stencil = enable;
  return true;
}

bool CD3DDevice::EnableAlphaBlend(bool enable) {
  DEVICE_GUARD(false);
  if (!_SetRenderState(D3DRS_ALPHABLENDENABLE, enable, "EnableAlphaBlend", RS_CALL(D3DRS_ALPHABLENDENABLE)))
    return false;
  m_State.alphaBlend = enable;
  return true;
}

bool CD3DDevice::SetAlphaBlendMode(D3DBLEND source, D3DBLEND dest) {
  DEVICE_GUARD(false);
  if (!_SetRenderState(D3DRS_SRCBLEND, source, "SetAlphaBlendMode", RS_CALL(D3DRS_SRCBLEND))) return false;
  m_State.srcBlend = source;
  if (!_SetRenderState(D3DRS_DESTBLEND, dest, "SetAlphaBlendMode", RS_CALL(D3DRS_DESTBLEND))) return false;
  m_State.destBlend = dest;
  return true;
}

bool CD3DDevice::EnableAlphaBlendTest(bool enable) {
  DEVICE_GUARD(false);
  if (!_SetRenderState(D3DRS_ALPHATESTENABLE, enable, "EnableAlphaBlendTest", RS_CALL(D3DRS_ALPHATESTENABLE)))
    return false;
  m_State.alphaTest = enable;
  return true;
}

bool CD3DDevice::SetAlphaBlendTestFunc(D3DCMPFUNC function, BYTE reference) {
  DEVICE_GUARD(false);
  if (!_SetRenderState(D3DRS_ALPHAREF, reference, "SetAlphaBlendTestFunc", RS_CALL(D3DRS_ALPHAREF))) return false;
  m_State.alphaRef = reference;
  if (!_SetRenderState(D3DRS_ALPHAFUNC, function, "SetAlphaBlendTestFunc", RS_CALL(D3DRS_ALPHAFUNC))) return false;
  m_State.alphaFunc = function;
  return true;
}

bool CD3DDevice::EnableLight(bool enable) {
  DEVICE_GUARD(false);
  if (!_SetRenderState(D3DRS_LIGHTING, enable, "EnableLight", RS_CALL(D3DRS_LIGHTING))) return false;
  m_State.lighting = enable;
  return true;
}

bool CD3DDevice::SetLightAmbient(D3DCOLOR colour) {
  DEVICE_GUARD(false);
  if (!_SetRenderState(D3DRS_AMBIENT, colour, "SetLightAmbient", RS_CALL(D3DRS_AMBIENT))) return false;
  m_State.ambient = colour;
  return true;
}

bool CD3DDevice::EnableLightObject(int index, bool enable) {
  DEVICE_GUARD(false);
  for (LightRecord& record : m_Lights)
    if (record.index == index) record.enabled = enable;
  return _Check(m_pDevice->LightEnable(static_cast<DWORD>(index), enable), "CD3DDevice", "EnableLightObject",
                "LightEnable()");
}

bool CD3DDevice::SetLight(int index, const D3DLIGHT8* light) {
  DEVICE_GUARD(false);
  if (!light) {
    for (auto it = m_Lights.begin(); it != m_Lights.end(); ++it) {
      if (it->index == index) {
        m_Lights.erase(it);
        break;
      }
    }
    return EnableLightObject(index, false);
  }
  bool found = false;
  for (LightRecord& record : m_Lights) {
    if (record.index == index) {
      record.light = *light;
      record.enabled = false;
      found = true;
      break;
    }
  }
  if (!found) m_Lights.push_back({index, false, *light});
  if (!_Check(m_pDevice->SetLight(static_cast<DWORD>(index), light), "CD3DDevice", "SetLight", "SetLight()"))
    return false;
  // A light that was set stays dark until someone enables it.
  return EnableLightObject(index, false);
}

bool CD3DDevice::SetMaterial(const CD3DMaterial* material) {
  DEVICE_GUARD(false);
  m_Material = material ? *material : CD3DMaterial();
  return _Check(m_pDevice->SetMaterial(&m_Material), "CD3DDevice", "SetMaterial", "SetMaterial()");
}

bool CD3DDevice::SetTexture(DWORD stage, ID3DTexture* texture) {
  Thread::CCriticalLock lock(&m_Lock);
  if (stage >= D3DMAX_TEXTURESTAGES) return false;
  if (_IsLostLocked()) return false;
  m_State.texture[stage] = nullptr;
  IDirect3DTexture8* d3dTexture = texture ? texture->GetD3DTexture() : nullptr;
  if (!_Check(m_pDevice->SetTexture(stage, d3dTexture), kSetTextureLogClass, "SetTexture", "SetTexture()")) return false;
  m_State.texture[stage] = texture;
  return true;
}

bool CD3DDevice::SetTextureAddressMode(DWORD stage, D3DTEXTUREADDRESS u, D3DTEXTUREADDRESS v) {
  DEVICE_GUARD(false);
  if (stage >= D3DMAX_TEXTURESTAGES) return false;
  if (!_SetStageState(stage, D3DTSS_ADDRESSU, u, "SetTextureAddressMode", TSS_CALL(D3DTSS_ADDRESSU))) return false;
  m_State.addressU[stage] = u;
  if (!_SetStageState(stage, D3DTSS_ADDRESSV, v, "SetTextureAddressMode", TSS_CALL(D3DTSS_ADDRESSV))) return false;
  m_State.addressV[stage] = v;
  return true;
}

bool CD3DDevice::SetTextureFilter(DWORD stage, D3DTEXTUREFILTERTYPE minFilter, D3DTEXTUREFILTERTYPE magFilter) {
  DEVICE_GUARD(false);
  if (stage >= D3DMAX_TEXTURESTAGES) return false;
  if (!_SetStageState(stage, D3DTSS_MINFILTER, minFilter, "SetTextureFilter", TSS_CALL(D3DTSS_MINFILTER)))
    return false;
  m_State.minFilter[stage] = minFilter;
  if (!_SetStageState(stage, D3DTSS_MAGFILTER, magFilter, "SetTextureFilter", TSS_CALL(D3DTSS_MAGFILTER)))
    return false;
  m_State.magFilter[stage] = magFilter;
  return true;
}

bool CD3DDevice::SetTextureColorBlendMode(DWORD stage, D3DTEXTUREOP op, DWORD arg1, DWORD arg2) {
  DEVICE_GUARD(false);
  if (stage >= D3DMAX_TEXTURESTAGES) return false;
  if (!_SetStageState(stage, D3DTSS_COLOROP, op, "SetTextureColorBlendMode", TSS_CALL(D3DTSS_COLOROP))) return false;
  m_State.colorOp[stage] = op;
  if (!_SetStageState(stage, D3DTSS_COLORARG1, arg1, "SetTextureColorBlendMode", TSS_CALL(D3DTSS_COLORARG1)))
    return false;
  m_State.colorArg1[stage] = arg1;
  if (!_SetStageState(stage, D3DTSS_COLORARG2, arg2, "SetTextureColorBlendMode", TSS_CALL(D3DTSS_COLORARG2)))
    return false;
  m_State.colorArg2[stage] = arg2;
  return true;
}

bool CD3DDevice::SetTextureAlphaBlendMode(DWORD stage, D3DTEXTUREOP op, DWORD arg1, DWORD arg2) {
  DEVICE_GUARD(false);
  if (stage >= D3DMAX_TEXTURESTAGES) return false;
  if (!_SetStageState(stage, D3DTSS_ALPHAOP, op, "SetTextureAlphaBlendMode", TSS_CALL(D3DTSS_ALPHAOP))) return false;
  m_State.alphaOp[stage] = op;
  if (!_SetStageState(stage, D3DTSS_ALPHAARG1, arg1, "SetTextureAlphaBlendMode", TSS_CALL(D3DTSS_ALPHAARG1)))
    return false;
  m_State.alphaArg1[stage] = arg1;
  if (!_SetStageState(stage, D3DTSS_ALPHAARG2, arg2, "SetTextureAlphaBlendMode", TSS_CALL(D3DTSS_ALPHAARG2)))
    return false;
  m_State.alphaArg2[stage] = arg2;
  return true;
}

bool CD3DDevice::EnableFog(bool enable) {
  DEVICE_GUARD(false);
  if (!_SetRenderState(D3DRS_FOGENABLE, enable, "EnableFog", RS_CALL(D3DRS_FOGENABLE))) return false;
  m_State.fog = enable;
  return true;
}

bool CD3DDevice::SetFogColor(D3DCOLOR colour) {
  DEVICE_GUARD(false);
  if (!_SetRenderState(D3DRS_FOGCOLOR, colour, "SetFogColor", RS_CALL(D3DRS_FOGCOLOR))) return false;
  m_State.fogColor = colour;
  return true;
}

bool CD3DDevice::SetFogRange(float start, float end, bool rangeFog) {
  DEVICE_GUARD(false);
  // Fog distances travel as the bits of the float.
  DWORD bits;
  std::memcpy(&bits, &start, sizeof(bits));
  if (!_SetRenderState(D3DRS_FOGSTART, bits, "SetFogRange", RS_CALL(D3DRS_FOGSTART))) return false;
  m_State.fogStart = start;
  std::memcpy(&bits, &end, sizeof(bits));
  if (!_SetRenderState(D3DRS_FOGEND, bits, "SetFogRange", RS_CALL(D3DRS_FOGEND))) return false;
  m_State.fogEnd = end;
  if (!_SetRenderState(D3DRS_RANGEFOGENABLE, rangeFog, "SetFogRange", RS_CALL(D3DRS_RANGEFOGENABLE))) return false;
  m_State.rangeFog = rangeFog;
  return true;
}

bool CD3DDevice::SetPixelShader(DWORD handle) {
  DEVICE_GUARD(false);
  if (!_Check(m_pDevice->SetPixelShader(handle), kShaderSetterLogClass, "SetPixelShader", "SetPixelShader()")) return false;
  m_State.pixelShader = handle;
  return true;
}

bool CD3DDevice::SetPixelShaderConstant(DWORD reg, const void* data, DWORD count) {
  DEVICE_GUARD(false);
  return _Check(m_pDevice->SetPixelShaderConstant(reg, data, count), kShaderSetterLogClass, "SetPixelShaderConstant",
                "SetPixelShaderConstant()");
}

bool CD3DDevice::CopyRects(IDirect3DSurface8* dest, IDirect3DSurface8* source, const POINT& destPoint,
                           const RECT& sourceRect) {
  DEVICE_GUARD(false);
  return _Check(m_pDevice->CopyRects(source, &sourceRect, 1, dest, &destPoint), "CD3DDevice", "CopyRects",
                "CopyRects()");
}

IDirect3DSurface8* CD3DDevice::GetBackBuffer() {
  DEVICE_GUARD(nullptr);
  IDirect3DSurface8* surface = nullptr;
  if (!_Check(m_pDevice->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &surface), "CD3DDevice", "GetBackBuffer",
              "GetBackBuffer()"))
    return nullptr;
  return surface;
}

IDirect3DSurface8* CD3DDevice::GetRenderTargetSurface() {
  DEVICE_GUARD(nullptr);
  IDirect3DSurface8* surface = nullptr;
  if (!_Check(m_pDevice->GetRenderTarget(&surface), "CD3DDevice", "GetRenderTargetSurface", "GetRenderTarget()"))
    return nullptr;
  return surface;
}

IDirect3DSurface8* CD3DDevice::GetRenderZBufferSurface() {
  DEPTH_GUARD(nullptr);
  IDirect3DSurface8* surface = nullptr;
  if (!_Check(m_pDevice->GetDepthStencilSurface(&surface), "CD3DDevice", "GetRenderZBufferSurface",
              "GetDepthStencilSurface()"))
    return nullptr;
  return surface;
}

bool CD3DDevice::DrawPrimitive(D3DPRIMITIVETYPE type, UINT primitiveCount, UINT startVertex) {
  DEVICE_GUARD(false);
  if (!m_State.vertexBuffer) return false;
  return _Check(m_pDevice->DrawPrimitive(type, startVertex, primitiveCount), "CD3DDevice", "DrawPrimitive",
                "DrawPrimitive()");
}

bool CD3DDevice::DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertices, UINT stride) {
  DEVICE_GUARD(false);
  return _Check(m_pDevice->DrawPrimitiveUP(type, primitiveCount, vertices, stride), "CD3DDevice", "DrawPrimitiveUP",
                "DrawPrimitiveUP()");
}

bool CD3DDevice::SetRenderTarget(CD3DSurface* surface) {
  DEVICE_GUARD(false);
  if (!surface) return false;
  return _Check(m_pDevice->SetRenderTarget(surface->GetD3DSurface(), nullptr), "CD3DDevice", "SetRenderTarget",
                "SetRenderTarget()");
}

bool CD3DDevice::SetRenderTargetAndZBuffer(CD3DSurface* colour, CD3DSurface* depth) {
  DEVICE_GUARD(false);
  if (!m_bUseZBuffer) return SetRenderTarget(colour);
  if (!colour || !depth) return false;
  return _Check(m_pDevice->SetRenderTarget(colour->GetD3DSurface(), depth->GetD3DSurface()), "CD3DDevice",
                "SetRenderTargetAndZBuffer", "SetRenderTarget()");
}

bool CD3DDevice::DefaultRenderTargetAndZBuffer() {
  DEVICE_GUARD(false);
  return _Check(m_pDevice->SetRenderTarget(m_pRenderTarget, m_bUseZBuffer ? m_pDepthSurface : nullptr), "CD3DDevice",
                "DefaultRenderTargetAndZBuffer", "SetRenderTarget()");
}

bool CD3DDevice::SetRenderTargetTexture(ID3DTexture* texture) {
  DEVICE_GUARD(false);
  if (!texture) return false;
  // Only a level this call took is given back: unlocking one held by someone else would pull it from under
  // them.
  if (!texture->LockSurface()) return false;
  CD3DSurface* surface = texture->GetD3DSurface();
  const bool result = surface && surface->GetD3DSurface() && SetRenderTarget(surface);
  texture->UnlockSurface();
  return result;
}

bool CD3DDevice::SetViewport(const CD3DViewport* viewport) {
  DEVICE_GUARD(false);
  return _Check(m_pDevice->SetViewport(viewport), "CD3DDevice", "SetViewport", "SetViewport()");
}

CD3DViewport CD3DDevice::GetViewport() {
  DEVICE_GUARD(CD3DViewport());
  CD3DViewport viewport;
  if (!_Check(m_pDevice->GetViewport(&viewport), "CD3DDevice", "GetViewport", "GetViewport()")) return CD3DViewport();
  return viewport;
}

bool CD3DDevice::DefaultViewport() {
  Thread::CCriticalLock lock(&m_Lock);
  return SetViewport(&m_Viewport);
}

bool CD3DDevice::BeginScene() {
  DEVICE_GUARD(false);
  if (!_Check(m_pDevice->BeginScene(), "CD3DDevice", "BeginScene", "BeginScene()")) return false;
  m_bInScene = true;
  return true;
}

bool CD3DDevice::EndScene() {
  Thread::CCriticalLock lock(&m_Lock);
  m_bInScene = false;
  if (_IsLostLocked()) return false;
  return _Check(m_pDevice->EndScene(), "CD3DDevice", "EndScene", "EndScene()");
}

bool CD3DDevice::Present() {
  DEVICE_GUARD(false);
  return _Check(m_pDevice->Present(nullptr, nullptr, nullptr, nullptr), "CD3DDevice", "Present", "Present()");
}

bool CD3DDevice::Present(const RECT& rect) {
  DEVICE_GUARD(false);
  return _Check(m_pDevice->Present(&rect, &rect, nullptr, nullptr), "CD3DDevice", "Present", "Present()");
}

bool CD3DDevice::ResourceManagerDiscardBytes(DWORD bytes) {
  DEVICE_GUARD(false);
  return _Check(m_pDevice->ResourceManagerDiscardBytes(bytes), "CD3DDevice", "ResourceManagerDiscardBytes",
                "ResourceManagerDiscardBytes()");
}

IDirect3DSurface8* CD3DDevice::CreateSurface(UINT width, UINT height, D3DFORMAT format) {
  DEVICE_GUARD(nullptr);
  IDirect3DSurface8* surface = nullptr;
  if (!_Check(m_pDevice->CreateImageSurface(width, height, format, &surface), "CD3DDevice", "CreateSurface",
              "CreateImageSurface()"))
    return nullptr;
  return surface;
}

IDirect3DSurface8* CD3DDevice::CreateStencilSurface(UINT width, UINT height, D3DFORMAT format) {
  DEPTH_GUARD(nullptr);
  IDirect3DSurface8* surface = nullptr;
  if (!_Check(m_pDevice->CreateDepthStencilSurface(width, height, format, D3DMULTISAMPLE_NONE, &surface),
              "CD3DDevice", "CreateStencilSurface", "CreateDepthStencilSurface()"))
    return nullptr;
  return surface;
}

IDirect3DTexture8* CD3DDevice::CreateTexture(UINT width, UINT height, UINT levels, D3DFORMAT format, D3DPOOL pool,
                                             bool renderTarget, bool depthStencil) {
  DEVICE_GUARD(nullptr);
  const DWORD usage = (renderTarget ? D3DUSAGE_RENDERTARGET : 0) | (depthStencil ? D3DUSAGE_DEPTHSTENCIL : 0);
  IDirect3DTexture8* texture = nullptr;
  if (!_Check(m_pDevice->CreateTexture(width, height, levels, usage, format, pool, &texture), "CD3DDevice",
              "CreateTexture", "CreateTexture()"))
    return nullptr;
  return texture;
}

IDirect3DVertexBuffer8* CD3DDevice::CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool) {
  DEVICE_GUARD(nullptr);
  IDirect3DVertexBuffer8* buffer = nullptr;
  if (!_Check(m_pDevice->CreateVertexBuffer(length, usage, fvf, pool, &buffer), "CD3DDevice", "CreateVertexBuffer",
              "CreateVertexBuffer()"))
    return nullptr;
  return buffer;
}

DWORD CD3DDevice::CreateVertexShader(const DWORD* declaration, const DWORD* function) {
  DEVICE_GUARD(0);
  // A device that processes vertices in software needs shaders made for it; a failed read counts as such.
  DWORD software = TRUE;
  if (FAILED(m_pDevice->GetRenderState(D3DRS_SOFTWAREVERTEXPROCESSING, &software))) software = TRUE;
  DWORD handle = 0;
  if (!_Check(m_pDevice->CreateVertexShader(declaration, function, &handle,
                                            software ? D3DUSAGE_SOFTWAREPROCESSING : 0),
              "CD3DDevice", "CreateVertexShader", "CreateVertexShader()"))
    return 0;
  return handle;
}

bool CD3DDevice::DeleteVertexShader(DWORD handle) {
  // A lost device still takes deletes (Direct3D allows them); refusing them would leak the shader at every
  // restore, which releases shaders while the device is lost.
  Thread::CCriticalLock lock(&m_Lock);
  if (!m_pDevice) return false;
  return _Check(m_pDevice->DeleteVertexShader(handle), "CD3DDevice", "DeleteVertexShader", "DeleteVertexShader()");
}

DWORD CD3DDevice::CreatePixelShader(const DWORD* function) {
  DEVICE_GUARD(0);
  DWORD handle = 0;
  if (!_Check(m_pDevice->CreatePixelShader(function, &handle), "CD3DDevice", "CreatePixelShader",
              "CreatePixelShader()"))
    return 0;
  return handle;
}

bool CD3DDevice::DeletePixelShader(DWORD handle) {
  // A lost device still takes deletes (Direct3D allows them); refusing them would leak the shader at every
  // restore, which releases shaders while the device is lost.
  Thread::CCriticalLock lock(&m_Lock);
  if (!m_pDevice) return false;
  return _Check(m_pDevice->DeletePixelShader(handle), "CD3DDevice", "DeletePixelShader", "DeletePixelShader()");
}

bool CD3DDevice::SetViewLookAt(const D3DXVECTOR3& eye, const D3DXVECTOR3& at, const D3DXVECTOR3& up) {
  Thread::CCriticalLock lock(&m_Lock);
  Math::CMatrix view;
  Math::MatrixLookAt(&view, Math::CVector3(eye.x, eye.y, eye.z), Math::CVector3(at.x, at.y, at.z),
                     Math::CVector3(up.x, up.y, up.z));
  D3DMATRIX matrix;
  std::memcpy(&matrix, view.m, sizeof(matrix));
  return SetViewTransform(matrix);
}

bool CD3DDevice::SetProjectionPerspective(float nearZ, float farZ, float fov) {
  Thread::CCriticalLock lock(&m_Lock);
  int width = 0, height = 0;
  GetAppClientSize(m_pOwner ? m_pOwner->GetHWnd() : nullptr, width, height);
  Math::CMatrix projection;
  Math::MatrixPerspectiveFov(&projection, nearZ, farZ, fov, width, height);
  D3DMATRIX matrix;
  std::memcpy(&matrix, projection.m, sizeof(matrix));
  return SetProjectionTransform(matrix);
}

D3DFORMAT CD3DDevice::GetBackBufferFormat() {
  Thread::CCriticalLock lock(&m_Lock);
  CD3DSurface surface;
  surface.Attach(GetBackBuffer());
  return static_cast<D3DFORMAT>(surface.GetDesc().Format);
}

bool CD3DDevice::IsInScene() {
  Thread::CCriticalLock lock(&m_Lock);
  return !_IsLostLocked() && m_bInScene;
}

bool CD3DDevice::SetDefaultState() {
  Thread::CCriticalLock lock(&m_Lock);
  EnableZBuffer(false, false);
  EnableStencil(false);
  ClearTarget(0xFF000000);
  ClearZBuffer(1.0f);
  SetVertexShader(0);
  SetVertexBuffer(nullptr);
  EnableDither(false);
  EnableSpecular(false);
  EnableAntialias(false);
  SetShadeMode(D3DSHADE_GOURAUD, D3DFILL_SOLID);
  SetRenderState(D3DCULL_CCW);
  SetViewLookAt(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 0, 1), D3DXVECTOR3(0, 1, 0));
  SetProjectionPerspective(100.0f, 1000.0f, std::numbers::pi_v<float> / 4);
  SetZBufferFunc(D3DCMP_LESSEQUAL);
  EnableAlphaBlend(false);
  SetAlphaBlendMode(D3DBLEND_ONE, D3DBLEND_ZERO);
  EnableAlphaBlendTest(false);
  SetAlphaBlendTestFunc(D3DCMP_ALWAYS, 0);
  SetPixelShader(0);
  EnableLight(false);
  SetLightAmbient(0);
  while (!m_Lights.empty()) {
    const int index = m_Lights.front().index;
    const size_t before = m_Lights.size();
    SetLight(index, nullptr);
    // On a lost device SetLight removes nothing; the records go all the same.
    if (m_Lights.size() == before) m_Lights.erase(m_Lights.begin());
  }
  SetMaterial(nullptr);
  for (DWORD stage = 0; stage < D3DMAX_TEXTURESTAGES; ++stage) {
    SetTexture(stage, nullptr);
    SetTextureAddressMode(stage, D3DTADDRESS_CLAMP, D3DTADDRESS_CLAMP);
    SetTextureFilter(stage, D3DTEXF_POINT, D3DTEXF_POINT);
    SetTextureColorBlendMode(stage, D3DTOP_DISABLE, D3DTA_TEXTURE, D3DTA_CURRENT);
    SetTextureAlphaBlendMode(stage, D3DTOP_DISABLE, D3DTA_TEXTURE, D3DTA_CURRENT);
  }
  EnableFog(false);
  SetFogColor(0xFF000000);
  SetFogRange(0.0f, 1.0f, false);
  return true;
}

DWORD CD3DDevice::GetVertexShader() {
  Thread::CCriticalLock lock(&m_Lock);
  return m_State.vertexShader;
}

CD3DVertexBuffer* CD3DDevice::GetVertexBuffer() {
  Thread::CCriticalLock lock(&m_Lock);
  return m_State.vertexBuffer;
}

D3DCULL CD3DDevice::GetRenderState() {
  Thread::CCriticalLock lock(&m_Lock);
  return m_State.cullMode;
}

bool CD3DDevice::IsZBufferEnabled() {
  Thread::CCriticalLock lock(&m_Lock);
  return m_State.zEnable;
}

bool CD3DDevice::IsZBufferWriteEnabled() {
  Thread::CCriticalLock lock(&m_Lock);
  return m_State.zWrite;
}

bool CD3DDevice::IsAlphaBlendEnabled() {
  Thread::CCriticalLock lock(&m_Lock);
  return m_State.alphaBlend;
}

bool CD3DDevice::IsLightEnabled() {
  Thread::CCriticalLock lock(&m_Lock);
  return m_State.lighting;
}

ID3DTexture* CD3DDevice::GetTexture(DWORD stage) {
  Thread::CCriticalLock lock(&m_Lock);
  return stage < D3DMAX_TEXTURESTAGES ? m_State.texture[stage] : nullptr;
}

DWORD CD3DDevice::GetPixelShader() {
  Thread::CCriticalLock lock(&m_Lock);
  return m_State.pixelShader;
}

}  // namespace VuskGameSDK4th::Base::Graphics::Graphics3D
