#include "graphics/transition/bitmap_fade.h"

#include <algorithm>
#include <new>

#include "base/thread/global_critical_section.h"
#include "graphics/blit/pixel/pixel_format.h"
#include "graphics/blit/pixel/transfer_clip.h"
#include "graphics/graphics2d/memory_surface.h"
#include "graphics/graphics2d/surface_locker.h"
#include "graphics/graphics3d/d3d_device.h"
#include "graphics/graphics3d/d3d_device_caps.h"
#include "graphics/graphics3d/d3d_pixel_shader.h"
#include "graphics/graphics3d/d3d_texture.h"
#include "graphics/graphics3d/d3d_vertex_buffer.h"
#include "graphics/graphics3d/d3d_vertex_shader.h"
#include "graphics/graphics3d/format_bit_count.h"
#include "graphics/graphics3d/texture.h"
#include "graphics/transition/trans3d_common.h"
#include "graphics/transition/trans3d_shader.h"

namespace VuskGameSDK4th::Base::Graphics::Graphics2D {

CBitmapFadeInfo::~CBitmapFadeInfo() { Release(); }

void CBitmapFadeInfo::Release() {
  delete[] m_pData;
  m_pData = nullptr;
  m_Width = m_Height = m_Pitch = 0;
}

void CBitmapFadeInfo::SetSoftness(int32_t softness) { m_Softness = static_cast<uint8_t>(std::clamp(softness, 0, 255)); }

bool CBitmapFadeInfo::Load(const char* fileName, int32_t width, int32_t height) {
  Release();
  CSurface picture;
  if (fileName == nullptr || !picture.Load(fileName, 0, kFormatR8G8B8, false)) return false;
  return LoadSurface(&picture, width, height);
}

template <class Pick>
void CBitmapFadeInfo::_Convert(const uint8_t* bits, int32_t pitch, int32_t sw, int32_t sh, int bytes, Pick pick) {
  // A surface smaller than the rule repeats over it.
  for (int32_t i = 0; i < m_Height; ++i) {
    const uint8_t* row = bits + static_cast<ptrdiff_t>(i % sh) * pitch;
    uint8_t* out = m_pData + static_cast<ptrdiff_t>(i) * m_Pitch;
    for (int32_t j = 0; j < m_Width; ++j) out[j] = pick(row + static_cast<ptrdiff_t>(j % sw) * bytes);
  }
}

void CBitmapFadeInfo::_Convert24(const uint8_t* bits, int32_t pitch, int32_t sw, int32_t sh) {
  _Convert(bits, pitch, sw, sh, 3, [](const uint8_t* p) { return p[0]; });
}
void CBitmapFadeInfo::_Convert32(const uint8_t* bits, int32_t pitch, int32_t sw, int32_t sh) {
  _Convert(bits, pitch, sw, sh, 4, [](const uint8_t* p) { return p[0]; });
}
void CBitmapFadeInfo::_ConvertR5G6B5(const uint8_t* bits, int32_t pitch, int32_t sw, int32_t sh) {
  _Convert(bits, pitch, sw, sh, 2, [](const uint8_t* p) { return static_cast<uint8_t>(p[0] << 3); });
}
void CBitmapFadeInfo::_ConvertA4R4G4B4(const uint8_t* bits, int32_t pitch, int32_t sw, int32_t sh) {
  _Convert(bits, pitch, sw, sh, 2, [](const uint8_t* p) { return static_cast<uint8_t>(p[0] << 4); });
}
// The 5-bit blue of X1R5G5B5 and A1R5G5B5 at the top of the byte; the other 16-bit formats come here too
// and give their low bits moved up the same way (pictures are always loaded as R8G8B8, so none arrives).
void CBitmapFadeInfo::_ConvertX1R5G5B5(const uint8_t* bits, int32_t pitch, int32_t sw, int32_t sh) {
  _Convert(bits, pitch, sw, sh, 2, [](const uint8_t* p) { return static_cast<uint8_t>(p[0] << 3); });
}

bool CBitmapFadeInfo::LoadSurface(ISurface* surface, int32_t width, int32_t height) {
  Release();
  if (surface == nullptr) return false;
  const SIZE size = surface->GetSize();
  if (size.cx <= 0 || size.cy <= 0) return false;
  const int32_t w = width > 0 ? width : size.cx;
  const int32_t h = height > 0 ? height : size.cy;
  const int bitCount = Graphics3D::GetFormatBitCount(surface->GetFormat());
  // Eight-bit and unknown formats have no blue channel to read.
  if (bitCount != 15 && bitCount != 16 && bitCount != 24 && bitCount != 32) return false;
  const int32_t pitch = (w + 3) & ~3;
  m_pData = new (std::nothrow) uint8_t[static_cast<size_t>(pitch) * h];
  if (m_pData == nullptr) return false;
  m_Width = w;
  m_Height = h;
  m_Pitch = pitch;
  CSurfaceLocker lock(surface);
  if (!lock.IsLocked() || surface->GetBits() == nullptr) {
    Release();
    return false;
  }
  const uint8_t* bits = surface->GetBits();
  const int32_t sp = surface->GetPitch();
  if (bitCount == 24) {
    _Convert24(bits, sp, size.cx, size.cy);
  } else if (bitCount == 32) {
    _Convert32(bits, sp, size.cx, size.cy);
  } else if (surface->GetFormat() == kFormatR5G6B5) {
    _ConvertR5G6B5(bits, sp, size.cx, size.cy);
  } else if (surface->GetFormat() == kFormatA4R4G4B4) {
    _ConvertA4R4G4B4(bits, sp, size.cx, size.cy);
  } else {
    _ConvertX1R5G5B5(bits, sp, size.cx, size.cy);
  }
  return true;
}

CBitmapFadeInfo& GetBitmapFadeInfo() { return Thread::GetLazySingleton<CBitmapFadeInfo>(); }

void BuildBitmapFadeTable(uint8_t table[256], int32_t softness, int32_t alpha, int32_t progress) {
  const int32_t s = std::clamp(softness, 0, 255);
  const int32_t a = std::clamp(alpha, 0, 255);
  const int32_t p = std::clamp(progress, 0, 1024);
  // The rule value shifts a ramp (s + 1) values wide across the transition.
  int32_t v = ((s + 256) * p / 1024) * 256;
  for (int k = 0; k < 256; ++k) {
    table[k] = static_cast<uint8_t>(std::clamp(510 - a - v / (s + 1), 0, 255));
    v -= 256;
  }
}

namespace {

template <class Write>
bool FadeAlphaKernel(const BlitKernelArgs& args, int bytes, Write write) {
  const CBitmapFadeInfo& rule = GetBitmapFadeInfo();
  if (args.dstBits == nullptr || rule.GetData() == nullptr) return false;
  POINT at{args.x, args.y};
  RECT src = args.srcRect;
  if (!ClipTransferRect(&at, &src, args.clipRect, args.dstWidth, args.dstHeight, args.srcWidth, args.srcHeight))
    return true;
  const int32_t dx0 = at.x - args.x, dy0 = at.y - args.y;
  uint8_t table[256];
  BuildBitmapFadeTable(table, rule.GetSoftness(), args.alpha, args.param);
  if (bytes == 0) return true;
  const int32_t rw = rule.GetWidth(), rh = rule.GetHeight();
  for (int32_t r = 0; r < src.bottom - src.top; ++r) {
    // The rule is read at twice the destination's coordinates, and repeats where it ends so that a rule
    // smaller than twice the destination is never read past.
    const uint8_t* ruleRow = rule.GetData() + static_cast<ptrdiff_t>((2 * (dy0 + r)) % rh) * rule.GetPitch();
    uint8_t* out = args.dstBits + static_cast<ptrdiff_t>(at.y + r) * args.dstPitch + static_cast<ptrdiff_t>(at.x) * bytes;
    for (int32_t c = 0; c < src.right - src.left; ++c, out += bytes) write(out, table[ruleRow[(2 * (dx0 + c)) % rw]]);
  }
  return true;
}

}  // namespace

bool BitmapFadeAlpha_A8R8G8B8(const BlitKernelArgs& args) {
  return FadeAlphaKernel(args, 4, [](uint8_t* p, uint8_t a) { p[3] = a; });
}
bool BitmapFadeAlpha_A1R5G5B5(const BlitKernelArgs& args) {
  return FadeAlphaKernel(args, 2, [](uint8_t* p, uint8_t a) { PixelSetA_A1R5G5B5(p, a); });
}
bool BitmapFadeAlpha_A4R4G4B4(const BlitKernelArgs& args) {
  return FadeAlphaKernel(args, 2, [](uint8_t* p, uint8_t a) { PixelSetA_A4R4G4B4(p, a); });
}
bool BitmapFadeAlpha_A8R3G3B2(const BlitKernelArgs& args) {
  return FadeAlphaKernel(args, 2, [](uint8_t* p, uint8_t a) { PixelSetA_A8R3G3B2(p, a); });
}
bool BitmapFadeAlphaNoAlpha(const BlitKernelArgs& args) {
  return FadeAlphaKernel(args, 0, [](uint8_t*, uint8_t) {});
}

bool BitmapFadeAlphaDispatch(BlitInfo info) {
  auto known = [](int32_t f) { return f >= kFormatR8G8B8 && f <= kFormatX4R4G4B4 && f != kFormatA8; };
  if (!known(info.dstFormat) || !known(info.srcFormat)) return false;
  const BlitKernelArgs args = ToKernelArgs(info);
  switch (info.dstFormat) {
    case kFormatA8R8G8B8:
      return BitmapFadeAlpha_A8R8G8B8(args);
    case kFormatA1R5G5B5:
      return BitmapFadeAlpha_A1R5G5B5(args);
    case kFormatA4R4G4B4:
      return BitmapFadeAlpha_A4R4G4B4(args);
    case kFormatA8R3G3B2:
      return BitmapFadeAlpha_A8R3G3B2(args);
    default:
      return BitmapFadeAlphaNoAlpha(args);
  }
}

}  // namespace VuskGameSDK4th::Base::Graphics::Graphics2D

namespace VuskGameSDK4th::Base::Graphics::Graphics3D {

using Graphics2D::GetBitmapFadeInfo;

CD3DTexture& GetBitmapFadeTexture() { return Thread::GetLazySingleton<CD3DTexture>(); }

namespace {

// The shader path samples the rule as it blends, so it needs a second stage; the text is written for
// ps.1.0 but the path is kept to devices of 1.2 and up, where the co-issued alpha runs as written.
bool HasRuleShader(CD3DDeviceCaps* caps) {
  return caps != nullptr && caps->GetMaxTextureBlendStages() >= 2 && caps->IsPixelShaderVersion(1, 2);
}

const char kRuleFadeVertexShader[] =
    "vs.1.0\n"
    "mov oPos, v0\n"
    "mov oT0, v1\n"
    "mov oT1, v1\n";
// Alpha = 1 - saturate(2c - rule): opaque while 2c <= rule, gone once 2c >= 1 + rule.
const char kRuleFadePixelShader[] =
    "ps.1.0\n"
    "tex t0\n"
    "tex t1\n"
    "sub r1.a, c0, t1\n"
    "add_sat r1.a, r1, c0\n"
    "mov r0.rgb, t0\n"
    "+mov r0.a, 1-r1\n";
const DWORD kRuleFadeDeclaration[] = {D3DVSD_STREAM(0), D3DVSD_REG(0, D3DVSDT_FLOAT3), D3DVSD_REG(1, D3DVSDT_FLOAT2),
                                      D3DVSD_END()};

TransShaderPair& RuleFadeShader() {
  static TransShaderPair shader;
  return shader;
}

bool DrawShaderPath(CD3DDevice* device, ITexture* oldScene, int32_t progress) {
  TransShaderPair& shader = RuleFadeShader();
  if (!shader.Build(kRuleFadeDeclaration, kRuleFadeVertexShader, kRuleFadePixelShader)) return false;
  const SIZE size = oldScene->GetSize();
  const SIZE real = oldScene->GetTextureSize();
  const TransClipQuad quad = MakeTransClipQuad(size, real, real);
  CD3DVertexBuffer buffer;
  if (!FillTransClipQuad(&buffer, quad)) return false;
  device->SetTexture(0, oldScene->GetTile(0, 0));
  device->SetTexture(1, &GetBitmapFadeTexture());
  device->SetVertexShader(shader.VertexHandle());
  device->SetPixelShader(shader.PixelHandle());
  device->SetVertexBuffer(&buffer);
  const float c = static_cast<float>(progress) * 0.0009765625f;
  const float c0[4] = {c, c, c, c};
  device->SetPixelShaderConstant(0, c0, 1);
  device->EnableAlphaBlend(true);
  device->SetAlphaBlendMode(D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
  device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 2, 0);
  device->SetVertexShader(0);
  device->SetPixelShader(0);
  device->SetVertexBuffer(nullptr);
  device->SetTexture(0, nullptr);
  device->SetTexture(1, nullptr);
  return true;
}

bool DrawProcessorPath(CD3DDevice* device, ITexture* oldScene, int32_t progress, std::unique_ptr<CD3DTexture>& kept) {
  const SIZE size = oldScene->GetSize();
  const int32_t w = size.cx, h = size.cy, hw = w / 2, hh = h / 2;
  // The map of the frame before is taken again when it has the size: every texel the draw reads is
  // written below, and the rest stays as the texture was made.
  if (kept == nullptr || !kept->IsValid() || kept->GetSize().cx != hw || kept->GetSize().cy != hh) {
    kept = std::make_unique<CD3DTexture>();
    if (!kept->Create(hw, hh, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false)) {
      kept.reset();
      return false;
    }
  }
  CD3DTexture& map = *kept;
  if (!map.Lock()) return false;
  Graphics2D::BlitInfo info;
  info.dstBits = map.GetBits();
  info.dstFormat = map.GetFormat();
  info.dstWidth = hw;
  info.dstHeight = hh;
  info.dstPitch = map.GetPitch();
  info.srcFormat = D3DFMT_A8R8G8B8;
  info.srcWidth = hw;
  info.srcHeight = hh;
  info.srcRect = info.clipRect = RECT{0, 0, hw, hh};
  info.alpha = 255;
  info.param = progress;
  Graphics2D::BitmapFadeAlphaDispatch(info);
  map.Unlock();

  const SIZE mapReal = map.GetTextureSize();
  const SIZE real = oldScene->GetTextureSize();
  const float mu = static_cast<float>(hw) / static_cast<float>(mapReal.cx);
  const float mv = static_cast<float>(hh) / static_cast<float>(mapReal.cy);
  const float su = static_cast<float>(w) / static_cast<float>(real.cx);
  const float sv = static_cast<float>(h) / static_cast<float>(real.cy);
  BitmapFadeVertex v[4];
  const float xs[2] = {-0.5f, static_cast<float>(w) - 0.5f}, ys[2] = {-0.5f, static_cast<float>(h) - 0.5f};
  for (int i = 0; i < 4; ++i) {
    const int cx = i & 1, cy = i >> 1;
    v[i].x = xs[cx];
    v[i].y = ys[cy];
    v[i].rhw = 1.0f;
    v[i].diffuse = 0xFFFFFFFF;
    v[i].u0 = cx ? mu : 0.0f;
    v[i].v0 = cy ? mv : 0.0f;
    v[i].u1 = cx ? su : 0.0f;
    v[i].v1 = cy ? sv : 0.0f;
  }
  device->SetTexture(0, &map);
  device->SetTexture(1, oldScene->GetTile(0, 0));
  device->SetVertexShader(kBitmapFadeVertexFVF);
  device->EnableAlphaBlend(true);
  device->SetTextureAddressMode(0, D3DTADDRESS_CLAMP, D3DTADDRESS_CLAMP);
  device->SetRenderState(D3DCULL_CCW);
  device->SetAlphaBlendMode(D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
  device->SetTextureColorBlendMode(0, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_CURRENT);
  device->SetTextureColorBlendMode(1, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_CURRENT);
  device->SetTextureAlphaBlendMode(0, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_CURRENT);
  device->SetTextureAlphaBlendMode(1, D3DTOP_SELECTARG1, D3DTA_CURRENT, D3DTA_CURRENT);
  device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(BitmapFadeVertex));
  device->SetVertexShader(0);
  device->SetTexture(0, nullptr);
  device->SetTexture(1, nullptr);
  // The second stage goes back to off: later draws set up stage 0 alone and must not be modulated by a
  // stage without a texture.
  device->SetTextureColorBlendMode(1, D3DTOP_DISABLE, D3DTA_TEXTURE, D3DTA_CURRENT);
  device->SetTextureAlphaBlendMode(1, D3DTOP_DISABLE, D3DTA_TEXTURE, D3DTA_CURRENT);
  return true;
}

}  // namespace

bool LoadBitmapFadeRule(const char* fileName, int32_t width, int32_t height) {
  if (!GetBitmapFadeInfo().Load(fileName, width, height)) {
    ReleaseBitmapFadeRule();
    return false;
  }
  CD3DTexture& texture = GetBitmapFadeTexture();
  CD3DDevice* device = texture.GetD3DDevice();
  if (device == nullptr || !HasRuleShader(device->GetDeviceCaps())) return true;
  if (!texture.LoadEx(fileName, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED)) {
    ReleaseBitmapFadeRule();
    return false;
  }
  return true;
}

void SetBitmapFadeSoftness(int32_t softness) { GetBitmapFadeInfo().SetSoftness(softness); }

void ReleaseBitmapFadeRule() { GetBitmapFadeInfo().Release(); }

CTrans3DBitmapFade::CTrans3DBitmapFade() = default;
CTrans3DBitmapFade::~CTrans3DBitmapFade() = default;

bool CTrans3DBitmapFade::DrawOld(CD3DDevice* device, ITexture* oldScene, int32_t progress) {
  if (device == nullptr || oldScene == nullptr) return false;
  CD3DDeviceCaps* caps = device->GetDeviceCaps();
  if (caps == nullptr) return false;
  if (const auto edge = TransEdgeOld(device, oldScene, progress)) return *edge;
  const SIZE tiles = oldScene->GetTileCount();
  const bool oneTile = tiles.cx == 1 && tiles.cy == 1;
  // Without a rule there is no order to fade in (and the rule texture may still hold an old picture):
  // the plain cross-fade stands in, as it does on a device without a second stage.
  if (caps->GetMaxTextureBlendStages() < 2 || !oneTile || GetBitmapFadeInfo().GetData() == nullptr)
    return oldScene->Draw(0.0f, 0.0f, TransFadeOutColor(progress));
  if (caps->IsPixelShaderVersion(1, 2) && GetBitmapFadeInfo().GetSoftness() == 255 &&
      GetBitmapFadeTexture().IsValid())
    return DrawShaderPath(device, oldScene, progress);
  return DrawProcessorPath(device, oldScene, progress, m_pMap);
}

}  // namespace VuskGameSDK4th::Base::Graphics::Graphics3D
