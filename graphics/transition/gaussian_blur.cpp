#include "graphics/transition/gaussian_blur.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "graphics/graphics3d/d3d_device.h"
#include "graphics/graphics3d/d3d_device_caps.h"
#include "graphics/graphics3d/d3d_pool_texture.h"
#include "graphics/graphics3d/d3d_surface.h"
#include "graphics/graphics3d/d3d_texture.h"
#include "graphics/graphics3d/d3d_vertex_buffer.h"
#include "graphics/graphics3d/texture.h"
#include "graphics/transition/trans3d_common.h"
#include "graphics/transition/trans3d_shader.h"

namespace VuskGameSDK4th::Base::Graphics::Graphics3D {
namespace {

// Four texture coordinates: the vertex's own shifted by c0..c3 and clamped into the box c4..c5 (the
// source's picture), so no tap reads past the picture's edge into the rest of the texture.
const char kBlurVertexShader[] =
    "vs.1.0\n"
    "mov oPos, v0\n"
    "add r0, v1, c0\nmax r0, r0, c4\nmin oT0, r0, c5\n"
    "add r1, v1, c1\nmax r1, r1, c4\nmin oT1, r1, c5\n"
    "add r2, v1, c2\nmax r2, r2, c4\nmin oT2, r2, c5\n"
    "add r3, v1, c3\nmax r3, r3, c4\nmin oT3, r3, c5\n";
// The weighted sum of the four taps.
const char kBlurPixelShader[] =
    "ps.1.0\n"
    "tex t0\ntex t1\ntex t2\ntex t3\n"
    "mul r0, t0, c0\n"
    "mad r0, t1, c1, r0\n"
    "mad r0, t2, c2, r0\n"
    "mad r0, t3, c3, r0\n";
const DWORD kBlurDeclaration[] = {D3DVSD_STREAM(0), D3DVSD_REG(0, D3DVSDT_FLOAT3), D3DVSD_REG(1, D3DVSDT_FLOAT2),
                                  D3DVSD_END()};

TransShaderPair& BlurShader() {
  static TransShaderPair shader;
  return shader;
}

bool HasBlurShader(CD3DDevice* device) {
  CD3DDeviceCaps* caps = device->GetDeviceCaps();
  return caps != nullptr && caps->GetMaxTextureBlendStages() >= 4 && caps->IsPixelShaderVersion(1, 0);
}

bool BlurPass(CD3DDevice* device, CD3DTexture* dest, CD3DTexture* source, double sigma, bool vertical) {
  if (device == nullptr || dest == nullptr || source == nullptr || !HasBlurShader(device)) return false;
  TransShaderPair& shader = BlurShader();
  if (!shader.Build(kBlurDeclaration, kBlurVertexShader, kBlurPixelShader)) return false;
  const SIZE sourceSize = source->GetSize(), sourceReal = source->GetTextureSize();
  const SIZE destSize = dest->GetSize(), destReal = dest->GetTextureSize();
  if (sourceReal.cx <= 0 || sourceReal.cy <= 0 || destReal.cx <= 0 || destReal.cy <= 0) return false;
  const GaussianKernel kernel = MakeGaussianKernel(sigma);
  const int32_t n = kernel.radius;
  // The shader clamps each tap's coordinate at the vertices, not at every pixel, so a tap clamped at one
  // corner of the quad would be squeezed across the whole picture. The quad is cut along the pass's axis
  // into two border strips as deep as the kernel and the middle between them: no tap is clamped inside
  // the middle, where the sum is the exact kernel, and the squeeze stays within the borders, where the
  // clamp keeps the taps on the picture as intended.
  const int32_t length = vertical ? sourceSize.cy : sourceSize.cx;
  std::vector<float> cuts = {0.0f, 1.0f};
  if (n > 0 && 2 * (n + 1) < length)
    cuts = {0.0f, static_cast<float>(n + 1) / static_cast<float>(length),
            static_cast<float>(length - n - 1) / static_cast<float>(length), 1.0f};
  const TransClipQuad whole = MakeTransClipQuad(sourceSize, sourceReal, destReal);
  std::vector<TransClipVertex> vertices;
  for (size_t i = 0; i + 1 < cuts.size(); ++i) {
    const TransClipQuad strip = CutTransClipQuad(whole, cuts[i], cuts[i + 1], vertical);
    vertices.insert(vertices.end(), strip.v, strip.v + 4);
  }
  const UINT strips = static_cast<UINT>(cuts.size() - 1);
  CD3DVertexBuffer buffer;
  if (!buffer.Create(sizeof(TransClipVertex), D3DFVF_XYZ | D3DFVF_TEX1, static_cast<int>(vertices.size()),
                     D3DPOOL_MANAGED, false, false) ||
      !buffer.Lock())
    return false;
  std::memcpy(buffer.GetData(), vertices.data(), vertices.size() * sizeof(TransClipVertex));
  buffer.Unlock();

  const bool zEnable = device->IsZBufferEnabled(), zWrite = device->IsZBufferWriteEnabled();
  const bool lighting = device->IsLightEnabled(), alphaBlend = device->IsAlphaBlendEnabled();
  const D3DCULL cull = device->GetRenderState();
  CD3DSurface savedTarget, savedDepth;
  savedTarget.Attach(device->GetRenderTargetSurface());
  savedDepth.Attach(device->GetRenderZBufferSurface());
  const CD3DViewport savedViewport = device->GetViewport();

  device->SetRenderTargetTexture(dest);
  CD3DViewport viewport;
  viewport.Width = static_cast<DWORD>(destSize.cx);
  viewport.Height = static_cast<DWORD>(destSize.cy);
  device->SetViewport(&viewport);
  device->EnableZBuffer(false, false);
  device->EnableLight(false);
  device->EnableAlphaBlend(true);
  device->SetRenderState(D3DCULL_NONE);
  for (DWORD stage = 0; stage < 4; ++stage) device->SetTexture(stage, source);
  device->SetVertexShader(shader.VertexHandle());
  device->SetPixelShader(shader.PixelHandle());
  device->SetVertexBuffer(&buffer);

  const float d = 1.0f / static_cast<float>(vertical ? sourceReal.cy : sourceReal.cx);
  const float us = static_cast<float>(sourceSize.cx) / static_cast<float>(sourceReal.cx);
  const float vs = static_cast<float>(sourceSize.cy) / static_cast<float>(sourceReal.cy);
  bool first = true;
  for (int32_t k = -n; k <= n; k += 4) {
    // Taps without weight at the start of a group are skipped.
    while (k <= n && kernel.weights[static_cast<size_t>(std::abs(k))] == 0.0f) ++k;
    if (k > n) break;
    float vc[6][4] = {};
    float pc[4][4] = {};
    for (int j = 0; j < 4; ++j) {
      const float offset = static_cast<float>(k + j) * d;
      vc[j][vertical ? 1 : 0] = offset;
      const int32_t tap = std::abs(k + j);
      const float w = tap <= n ? kernel.weights[static_cast<size_t>(tap)] / kernel.total : 0.0f;
      for (float& c : pc[j]) c = w;
    }
    vc[5][0] = us;
    vc[5][1] = vs;
    device->SetVertexShaderConstant(0, vc, 6);
    device->SetPixelShaderConstant(0, pc, 4);
    // The first group writes, every later one adds.
    device->SetAlphaBlendMode(D3DBLEND_ONE, first ? D3DBLEND_ZERO : D3DBLEND_ONE);
    for (UINT i = 0; i < strips; ++i) device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 2, 4 * i);
    first = false;
  }

  device->SetVertexShader(0);
  device->SetPixelShader(0);
  device->SetVertexBuffer(nullptr);
  for (DWORD stage = 0; stage < 4; ++stage) device->SetTexture(stage, nullptr);
  if (savedDepth.IsValid())
    device->SetRenderTargetAndZBuffer(&savedTarget, &savedDepth);
  else
    device->SetRenderTarget(&savedTarget);
  device->SetViewport(&savedViewport);
  device->EnableZBuffer(zEnable, zWrite);
  device->EnableLight(lighting);
  device->EnableAlphaBlend(alphaBlend);
  device->SetRenderState(cull);
  return true;
}

// Saves the render target, its depth surface and the viewport, and puts them back when it goes.
class TargetKeeper {
 public:
  explicit TargetKeeper(CD3DDevice* device) : m_pDevice(device), m_Viewport(device->GetViewport()) {
    m_Target.Attach(device->GetRenderTargetSurface());
    m_Depth.Attach(device->GetRenderZBufferSurface());
  }
  void Restore() {
    if (m_Depth.IsValid())
      m_pDevice->SetRenderTargetAndZBuffer(&m_Target, &m_Depth);
    else
      m_pDevice->SetRenderTarget(&m_Target);
    m_pDevice->SetViewport(&m_Viewport);
  }

 private:
  CD3DDevice* m_pDevice;
  CD3DViewport m_Viewport;
  CD3DSurface m_Target, m_Depth;
};

enum class BlurAxes { kH, kV, kBoth };

bool DrawBlurShader(BlurAxes axes, CD3DDevice* device, ITexture* oldScene, ITexture* newScene, int32_t progress) {
  const double sigmaOld = progress * 24 * 0.0009765625;
  const double sigmaNew = (1024 - progress) * 24 * 0.0009765625;
  int w = 0, h = 0;
  device->GetScreenSize(w, h);
  const int qw = w / 4, qh = h / 4;
  CD3DPoolTexture* a = device->CreatePoolTexture(qw, qh, D3DFMT_A8R8G8B8, false);
  CD3DPoolTexture* b = device->CreatePoolTexture(qw, qh, D3DFMT_A8R8G8B8, false);
  if (a == nullptr || b == nullptr) {
    if (a != nullptr) device->ReleasePoolTexture(a);
    if (b != nullptr) device->ReleasePoolTexture(b);
    return true;
  }
  CD3DViewport quarter;
  quarter.Width = static_cast<DWORD>(qw);
  quarter.Height = static_cast<DWORD>(qh);
  quarter.SetZRange(0.0f, 1.0f);
  TargetKeeper keeper(device);
  const bool zEnable = device->IsZBufferEnabled(), zWrite = device->IsZBufferWriteEnabled();
  const FRect screen{0.0f, 0.0f, static_cast<float>(w), static_cast<float>(h)};
  const FRect small{0.0f, 0.0f, static_cast<float>(qw), static_cast<float>(qh)};
  for (int i = 0; i < 2; ++i) {
    ITexture* scene = i == 0 ? oldScene : newScene;
    const double sigma = i == 0 ? sigmaOld : sigmaNew;
    device->SetRenderTargetTexture(b);
    device->SetViewport(&quarter);
    device->EnableZBuffer(false, false);
    device->SetTextureFilter(0, D3DTEXF_LINEAR, D3DTEXF_LINEAR);
    scene->DrawRect(small, screen, kTransOpaque);
    keeper.Restore();
    CD3DTexture* result = a;
    switch (axes) {
      case BlurAxes::kH:
        GaussianBlurPassH(device, a, b, sigma);
        break;
      case BlurAxes::kV:
        GaussianBlurPassV(device, a, b, sigma);
        break;
      case BlurAxes::kBoth:
        GaussianBlurPassH(device, a, b, sigma);
        GaussianBlurPassV(device, b, a, sigma);
        result = b;
        break;
    }
    result->DrawRect(screen, small, i == 0 ? kTransOpaque : TransFadeInColor(progress));
  }
  device->ReleasePoolTexture(a);
  device->ReleasePoolTexture(b);
  // The vertical member alone puts the depth states back; the others leave them off.
  if (axes == BlurAxes::kV) device->EnableZBuffer(zEnable, zWrite);
  return true;
}

// A box blur by squeezing each scene into a corner of the target and stretching it back out.
bool DrawBlurFallback(BlurAxes axes, CD3DDevice* device, ITexture* oldScene, ITexture* newScene, int32_t progress) {
  CD3DSurface target;
  if (!target.Attach(device->GetRenderTargetSurface())) return false;
  device->SetTextureFilter(0, D3DTEXF_LINEAR, D3DTEXF_LINEAR);
  const SIZE size = newScene->GetSize();
  const int w = size.cx, h = size.cy;
  const int a = std::max(progress >> 3, 1), b = std::max((1024 - progress) >> 3, 1);
  auto squeezed = [&](int n) {
    return SIZE{axes == BlurAxes::kV ? w : w / n, axes == BlurAxes::kH ? h : h / n};
  };
  const SIZE so = squeezed(a), sn = squeezed(b);
  const FRect whole{0.0f, 0.0f, static_cast<float>(w), static_cast<float>(h)};
  auto rectOf = [](SIZE s) { return FRect{0.0f, 0.0f, static_cast<float>(s.cx), static_cast<float>(s.cy)}; };
  oldScene->DrawRect(rectOf(so), whole, kTransOpaque);
  oldScene->CopyFromD3DSurface(&target, 0, 0, 0, 0, so.cx, so.cy);
  newScene->DrawRect(rectOf(sn), whole, kTransOpaque);
  newScene->CopyFromD3DSurface(&target, 0, 0, 0, 0, sn.cx, sn.cy);
  int sw = 0, sh = 0;
  device->GetScreenSize(sw, sh);
  const FRect screen{0.0f, 0.0f, static_cast<float>(sw), static_cast<float>(sh)};
  oldScene->DrawRect(screen, rectOf(so), kTransOpaque);
  newScene->DrawRect(screen, rectOf(sn), TransFadeInColor(progress));
  device->SetTextureFilter(0, D3DTEXF_POINT, D3DTEXF_POINT);
  return true;
}

bool DrawBlur(BlurAxes axes, CD3DDevice* device, ITexture* oldScene, ITexture* newScene, int32_t progress) {
  if (const auto edge = TransEdgeBoth(device, oldScene, newScene, progress)) return *edge;
  const SIZE to = oldScene->GetTileCount(), tn = newScene->GetTileCount();
  const bool oneTile = to.cx == 1 && to.cy == 1 && tn.cx == 1 && tn.cy == 1;
  if (HasBlurShader(device) && oneTile) return DrawBlurShader(axes, device, oldScene, newScene, progress);
  return DrawBlurFallback(axes, device, oldScene, newScene, progress);
}

}  // namespace

GaussianKernel MakeGaussianKernel(double sigma) {
  GaussianKernel k;
  sigma = std::fabs(sigma);
  if (sigma == 0.0) {
    k.weights = {1.0f};
    return k;
  }
  k.radius = static_cast<int32_t>(3.0 * sigma);
  k.weights.resize(static_cast<size_t>(k.radius) + 1);
  float rest = 0.0f;
  for (int32_t i = 0; i <= k.radius; ++i) {
    k.weights[static_cast<size_t>(i)] = static_cast<float>(std::exp(-i * i / (2.0 * sigma * sigma)));
    if (i > 0) rest += k.weights[static_cast<size_t>(i)];
  }
  k.total = k.weights[0] + 2.0f * rest;
  return k;
}

bool GaussianBlurPassH(CD3DDevice* device, CD3DTexture* dest, CD3DTexture* source, double sigma) {
  return BlurPass(device, dest, source, sigma, false);
}

bool GaussianBlurPassV(CD3DDevice* device, CD3DTexture* dest, CD3DTexture* source, double sigma) {
  return BlurPass(device, dest, source, sigma, true);
}

bool GaussianBlurFromTexture(CD3DDevice* device, CD3DTexture* dest, ITexture* source, double sigma) {
  if (device == nullptr || dest == nullptr || source == nullptr) return false;
  const SIZE size = dest->GetSize();
  CD3DPoolTexture* temp = device->CreatePoolTexture(size.cx, size.cy, source->GetFormat(), false);
  if (temp == nullptr) return false;
  TargetKeeper keeper(device);
  device->SetRenderTargetTexture(temp);
  CD3DViewport viewport;
  viewport.Width = static_cast<DWORD>(size.cx);
  viewport.Height = static_cast<DWORD>(size.cy);
  device->SetViewport(&viewport);
  device->SetTextureFilter(0, D3DTEXF_LINEAR, D3DTEXF_LINEAR);
  // The additive-by-alpha draw replaces what the pooled texture held (its destination factor is zero), so
  // a texture handed out again brings nothing of its last use into the blur.
  source->DrawAlphaAddRect({0.0f, 0.0f, static_cast<float>(size.cx), static_cast<float>(size.cy)},
                           source->FullSource(), kTransOpaque);
  device->SetTextureFilter(0, D3DTEXF_POINT, D3DTEXF_POINT);
  const bool result = GaussianBlurPassH(device, dest, temp, sigma);
  keeper.Restore();
  device->ReleasePoolTexture(temp);
  return result;
}

bool CTrans3DBlur1::DrawBoth(CD3DDevice* device, ITexture* oldScene, ITexture* newScene, int32_t progress) {
  return DrawBlur(BlurAxes::kH, device, oldScene, newScene, progress);
}
bool CTrans3DBlur2::DrawBoth(CD3DDevice* device, ITexture* oldScene, ITexture* newScene, int32_t progress) {
  return DrawBlur(BlurAxes::kV, device, oldScene, newScene, progress);
}
bool CTrans3DBlur3::DrawBoth(CD3DDevice* device, ITexture* oldScene, ITexture* newScene, int32_t progress) {
  return DrawBlur(BlurAxes::kBoth, device, oldScene, newScene, progress);
}

}  // namespace VuskGameSDK4th::Base::Graphics::Graphics3D
