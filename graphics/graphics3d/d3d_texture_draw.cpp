// The drawing half of CD3DTexture: one screen-space quad per call, in one of four blends.
#include <functional>

#include "graphics/graphics3d/d3d_device.h"
#include "graphics/graphics3d/d3d_texture.h"
#include "graphics/graphics3d/d3d_texture_lock.h"

namespace VuskGameSDK4th::Base::Graphics::Graphics3D {

namespace {

struct BlendFactors {
  D3DBLEND source;
  D3DBLEND dest;
};

// The subtractive blend adds like the additive one between two inversions of the screen. The alpha-add
// blend discards the screen (ZERO): the source, weighted by its own alpha, replaces what was there.
BlendFactors FactorsOf(TextureBlend blend) {
  switch (blend) {
    case TextureBlend::kNormal: return {D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA};
    case TextureBlend::kAdd:
    case TextureBlend::kSub: return {D3DBLEND_SRCCOLOR, D3DBLEND_ONE};
    case TextureBlend::kAlphaAdd: return {D3DBLEND_SRCALPHA, D3DBLEND_ZERO};
  }
  return {D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA};
}

bool DrawUntexturedQuad(CD3DDevice* device, float l, float t, float r, float b, DWORD color, D3DBLEND source,
                        D3DBLEND dest, bool resetFactors) {
  if (device == nullptr) return false;
  const ColoredVertex v[4] = {{l - 0.5f, t - 0.5f, 0.0f, 1.0f, color},
                              {r - 0.5f, t - 0.5f, 0.0f, 1.0f, color},
                              {l - 0.5f, b - 0.5f, 0.0f, 1.0f, color},
                              {r - 0.5f, b - 0.5f, 0.0f, 1.0f, color}};
  device->SetVertexShader(kColoredVertexFVF);
  device->EnableAlphaBlend(true);
  device->SetRenderState(D3DCULL_CCW);
  device->SetAlphaBlendMode(source, dest);
  device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(ColoredVertex));
  device->SetRenderState(D3DCULL_CCW);
  device->SetVertexShader(0);
  if (resetFactors) device->SetAlphaBlendMode(D3DBLEND_ONE, D3DBLEND_ZERO);
  return true;
}

}  // namespace

bool DrawFillRect(CD3DDevice* device, float left, float top, float right, float bottom, DWORD color) {
  return DrawUntexturedQuad(device, left, top, right, bottom, color, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, false);
}

bool InvertScreenRect(CD3DDevice* device, float left, float top, float right, float bottom) {
  return DrawUntexturedQuad(device, left, top, right, bottom, 0xFFFFFFFF, D3DBLEND_INVDESTCOLOR, D3DBLEND_ZERO, true);
}

bool DrawInsideClip(CD3DDevice* device, const RECT& clip, const std::function<bool()>& draw) {
  if (device == nullptr) return false;
  const CD3DViewport old = device->GetViewport();
  DWORD targetWidth = 0, targetHeight = 0;
  if (IDirect3DSurface8* target = device->GetRenderTargetSurface()) {
    D3DSURFACE_DESC desc{};
    if (SUCCEEDED(target->GetDesc(&desc))) {
      targetWidth = desc.Width;
      targetHeight = desc.Height;
    }
    target->Release();
  }
  CD3DViewport clipped;
  if (!ClipViewport(clip, targetWidth, targetHeight, old, &clipped)) return true;  // nothing on the target
  device->SetViewport(&clipped);
  const bool result = draw();
  device->SetViewport(&old);
  return result;
}

bool CD3DTexture::_DrawVertices(CD3DDevice* device, TextureBlend blend, const void* vertices, UINT stride,
                                 DWORD fvf, D3DPRIMITIVETYPE type, UINT count) {
  if (device == nullptr) return false;
  int screenWidth = 0, screenHeight = 0;
  if (blend == TextureBlend::kSub) {
    device->GetScreenSize(screenWidth, screenHeight);
    InvertScreenRect(device, 0, 0, static_cast<float>(screenWidth), static_cast<float>(screenHeight));
  }
  const BlendFactors factors = FactorsOf(blend);
  device->SetTexture(0, this);
  device->SetVertexShader(fvf);
  device->EnableAlphaBlend(true);
  device->SetTextureAddressMode(0, D3DTADDRESS_CLAMP, D3DTADDRESS_CLAMP);
  device->SetRenderState(D3DCULL_NONE);
  device->SetAlphaBlendMode(factors.source, factors.dest);
  device->SetTextureColorBlendMode(0, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_CURRENT);
  device->SetTextureAlphaBlendMode(0, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE);
  device->DrawPrimitiveUP(type, count, vertices, stride);
  device->SetRenderState(D3DCULL_CCW);
  device->SetVertexShader(0);
  device->SetTexture(0, nullptr);
  if (blend == TextureBlend::kSub)
    InvertScreenRect(device, 0, 0, static_cast<float>(screenWidth), static_cast<float>(screenHeight));
  return true;
}

bool CD3DTexture::DrawVerticesAs(TextureBlend blend, const void* vertices, UINT stride, DWORD fvf,
                                 D3DPRIMITIVETYPE type, UINT count) {
  OrderedLock lock(this);
  if (!IsValid()) return false;
  return _DrawVertices(lock.Device(), blend, vertices, stride, fvf, type, count);
}

// The quads are drawn under the lock they were built under, with the device it found: one lookup and one
// set of locks a quad.
bool CD3DTexture::DrawRectAs(TextureBlend blend, const FRect& dst, const FRect& src, DWORD color) {
  OrderedLock lock(this);
  if (!IsValid()) return false;
  TexturedVertex v[4];
  BuildRectQuad(dst, src, m_TextureWidth, m_TextureHeight, color, v);
  return _DrawVertices(lock.Device(), blend, v, sizeof(TexturedVertex), kTexturedVertexFVF, D3DPT_TRIANGLESTRIP, 2);
}

bool CD3DTexture::DrawRectTransformAs(TextureBlend blend, const Math::CMatrix* matrix, const FRect& dst,
                                      const FRect& src, DWORD color, float cx, float cy) {
  OrderedLock lock(this);
  if (!IsValid() || matrix == nullptr) return false;
  TexturedVertex v[4];
  // A quad with a corner at or behind the eye has no sensible projection: it is left out.
  if (!BuildTransformedQuad(*matrix, dst, src, m_TextureWidth, m_TextureHeight, color, cx, cy, v)) return true;
  return _DrawVertices(lock.Device(), blend, v, sizeof(TexturedVertex), kTexturedVertexFVF, D3DPT_TRIANGLESTRIP, 2);
}

// The fifteen members of each group, all reduced to the three bodies above.
#define ENGINE_DEFINE_TEXTURE_DRAW_GROUP(P, B)                                                                      \
  bool CD3DTexture::P##RectTransform(const Math::CMatrix* m, const FRect& d, const FRect& s, DWORD c, float cx,     \
                                     float cy) {                                                                    \
    return DrawRectTransformAs(B, m, d, s, c, cx, cy);                                                              \
  }                                                                                                                 \
  bool CD3DTexture::P##RectTransformClip(const Math::CMatrix* m, const FRect& d, const FRect& s, const RECT& clip,   \
                                         DWORD c) {                                                                 \
    if (!IsValid()) return false;                                                                                   \
    return DrawInsideClip(GetD3DDevice(), clip, [&] { return P##RectTransform(m, d, s, c); });                      \
  }                                                                                                                 \
  bool CD3DTexture::P##RectTransform(const Math::CMatrix* m, const FRect& d, const FRect& s, DWORD c) {             \
    return P##RectTransform(m, d, s, c, m_Width * 0.5f, m_Height * 0.5f);                                           \
  }                                                                                                                 \
  bool CD3DTexture::P##Transform(const Math::CMatrix* m, float x, float y, const FRect& s, DWORD c, float cx,       \
                                 float cy) {                                                                        \
    if (!IsValid()) return false;                                                                                   \
    return P##RectTransform(m, {x, y, x + (s.right - s.left), y + (s.bottom - s.top)}, s, c, cx, cy);              \
  }                                                                                                                 \
  bool CD3DTexture::P##TransformClip(const Math::CMatrix* m, float x, float y, const FRect& s, const RECT& clip,    \
                                     DWORD c) {                                                                     \
    if (!IsValid()) return false;                                                                                   \
    return DrawInsideClip(GetD3DDevice(), clip, [&] { return P##Transform(m, x, y, s, c); });                       \
  }                                                                                                                 \
  bool CD3DTexture::P##TransformClip(const Math::CMatrix* m, float x, float y, const RECT& clip, DWORD c) {         \
    return P##TransformClip(m, x, y, FullSource(), clip, c);                                                        \
  }                                                                                                                 \
  bool CD3DTexture::P##Transform(const Math::CMatrix* m, float x, float y, const FRect& s, DWORD c) {               \
    return P##Transform(m, x, y, s, c, m_Width * 0.5f, m_Height * 0.5f);                                            \
  }                                                                                                                 \
  bool CD3DTexture::P##Transform(const Math::CMatrix* m, float x, float y, DWORD c) {                               \
    return P##Transform(m, x, y, FullSource(), c);                                                                  \
  }                                                                                                                 \
  bool CD3DTexture::P##RectClip(const FRect& d, const FRect& s, const RECT& clip, DWORD c) {                        \
    if (!IsValid()) return false;                                                                                   \
    return DrawInsideClip(GetD3DDevice(), clip, [&] { return P##Rect(d, s, c); });                                  \
  }                                                                                                                 \
  bool CD3DTexture::P##Rect(const FRect& d, const FRect& s, DWORD c) { return DrawRectAs(B, d, s, c); }             \
  bool CD3DTexture::P##Clip(float x, float y, const FRect& s, const RECT& clip, DWORD c) {                          \
    if (!IsValid()) return false;                                                                                   \
    return DrawInsideClip(GetD3DDevice(), clip, [&] { return P(x, y, s, c); });                                     \
  }                                                                                                                 \
  bool CD3DTexture::P##Clip(float x, float y, const RECT& clip, DWORD c) { return P##Clip(x, y, FullSource(), clip, c); } \
  bool CD3DTexture::P(float x, float y, const FRect& s, DWORD c) {                                                  \
    if (!IsValid()) return false;                                                                                   \
    return P##Rect({x, y, x + (s.right - s.left), y + (s.bottom - s.top)}, s, c);                                   \
  }                                                                                                                 \
  bool CD3DTexture::P(float x, float y, DWORD c) { return P(x, y, FullSource(), c); }                               \
  bool CD3DTexture::P##Vertices(const void* v, UINT stride, DWORD fvf, D3DPRIMITIVETYPE type, UINT count) {         \
    return DrawVerticesAs(B, v, stride, fvf, type, count);                                                          \
  }

ENGINE_DEFINE_TEXTURE_DRAW_GROUP(Draw, TextureBlend::kNormal)
ENGINE_DEFINE_TEXTURE_DRAW_GROUP(DrawAdd, TextureBlend::kAdd)
ENGINE_DEFINE_TEXTURE_DRAW_GROUP(DrawSub, TextureBlend::kSub)
ENGINE_DEFINE_TEXTURE_DRAW_GROUP(DrawAlphaAdd, TextureBlend::kAlphaAdd)
#undef ENGINE_DEFINE_TEXTURE_DRAW_GROUP

}  // namespace VuskGameSDK4th::Base::Graphics::Graphics3D
