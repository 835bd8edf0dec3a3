#include "graphics/transition/trans3d_noise.h"

#include <atomic>
#include <cstring>

#include "graphics/graphics3d/d3d_device.h"
#include "graphics/graphics3d/d3d_device_caps.h"
#include "graphics/graphics3d/d3d_surface.h"
#include "graphics/graphics3d/d3d_texture.h"
#include "graphics/graphics3d/d3d_vertex_buffer.h"
#include "graphics/graphics3d/texture.h"
#include "graphics/transition/trans3d_common.h"
#include "graphics/transition/trans3d_shader.h"

namespace VuskGameSDK4th::Base::Graphics::Graphics3D {

const char kNoiseVertexShader[] = "vs.1.0\nmov\toPos,\tv0\nmov\toT0,\tv1\nmov\toT1,\tv2\n";
// t0 is the picture coordinate, t1 the noise coordinate. The scene is sampled at its coordinate moved by the
// noise (c0 x the signed offset); where that passes the picture's last texel (c1 - c3) or falls below 0 it is
// held there (c2), so the streaks never pull in the padding of a power-of-two texture or wrap round.
const char kNoisePixelShader[] =
    "ps.1.4\n"
    "texcrd r0.rgb, t0.xyz\n"
    "texld r1, t1\n"
    "mad r1.rgb, c0, r1_bx2, r0\n"
    "sub r0.rgb, c1, r1\n"
    "sub r2.rgb, c1, c3\n"
    "cmp r1.rgb, r0, r1, r2\n"
    "cmp r1.rgb, r1, r1, c2\n"
    "phase\n"
    "texld r0, r1\n";
const DWORD kNoiseDeclaration[] = {D3DVSD_STREAM(0), D3DVSD_REG(0, D3DVSDT_FLOAT3), D3DVSD_REG(1, D3DVSDT_FLOAT2),
                                   D3DVSD_REG(2, D3DVSDT_FLOAT2), D3DVSD_END()};

namespace {

std::atomic<TransEffectWatcher> g_Watcher{nullptr};

// The whole source through one effect transfer onto the destination at (0, 0), alpha 255.
bool RunEffect(TransEffectBlit effect, Graphics2D::ISurface* dest, Graphics2D::ISurface* source, int32_t progress) {
  if (TransEffectWatcher watcher = g_Watcher.load()) watcher(effect, progress);
  switch (effect) {
    case TransEffectBlit::kDitherOrdered:
      return dest->DitherOrderedFrom(0, source, 0, 0, 255, progress);
    case TransEffectBlit::kDitherSpiral:
      return dest->DitherSpiralFrom(0, source, 0, 0, 255, progress);
    case TransEffectBlit::kDissolveBlocks:
      return dest->DissolveBlocksFrom(0, source, 0, 0, 255, progress);
    case TransEffectBlit::kStreakNoiseH:
      return dest->StreakNoiseHFrom(0, source, 0, 0, 255, progress);
    case TransEffectBlit::kStreakNoiseV:
      return dest->StreakNoiseVFrom(0, source, 0, 0, 255, progress);
  }
  return false;
}

// The scene copied to the processor, passed through the effect onto a cleared texture of the format, and
// that texture drawn over the target.
bool DrawThroughEffect(TransEffectBlit effect, ITexture* scene, D3DFORMAT textureFormat, int32_t progress) {
  const SIZE size = scene->GetSize();
  CD3DSurface surface;
  CD3DTexture texture;
  if (!surface.Create(size.cx, size.cy, scene->GetFormat())) return false;
  if (!texture.Create(size.cx, size.cy, textureFormat, D3DPOOL_MANAGED, false)) return false;
  if (!CopyTextureToSurface(&surface, scene, 0, 0, 0, 0, size.cx, size.cy)) return false;
  if (!texture.Clear()) return false;
  if (!RunEffect(effect, &texture, &surface, progress)) return false;
  return texture.Draw(0.0f, 0.0f, kTransOpaque);
}

// The effects need the whole scene in one texture; a device whose textures are smaller than the screen
// (its scenes come in tiles) cross-fades instead of failing every frame.
bool FitsOneTexture(CD3DDevice* device, ITexture* scene) {
  CD3DDeviceCaps* caps = device->GetDeviceCaps();
  const SIZE size = scene->GetSize();
  return caps != nullptr && size.cx <= caps->GetMaxTextureWidth() && size.cy <= caps->GetMaxTextureHeight();
}

bool DrawDither(TransEffectBlit effect, CD3DDevice* device, ITexture* oldScene, int32_t progress) {
  if (const auto edge = TransEdgeOld(device, oldScene, progress)) return *edge;
  if (!FitsOneTexture(device, oldScene)) return oldScene->Draw(0.0f, 0.0f, TransFadeOutColor(progress));
  // Early on nearly every old pixel is copied; the cleared ones let the new scene through.
  return DrawThroughEffect(effect, oldScene, D3DFMT_A8R8G8B8, 1024 - progress);
}

// ---- the noise streaks ---------------------------------------------------------------------------------


struct NoiseVertex {
  float x, y, z, u0, v0, u1, v1;
};

// Each member keeps its own shaders and its own generator, whose sequence runs on from frame to frame.
struct NoiseMember {
  bool vertical;
  TransShaderPair& shader;
  Math::CRandom& random;
};

NoiseMember Member(bool vertical) {
  if (!vertical) {
    static TransShaderPair shader;
    static Math::CRandom random;
    return {false, shader, random};
  }
  static TransShaderPair shader;
  static Math::CRandom random;
  return {true, shader, random};
}

bool DrawNoiseShader(const NoiseMember& m, CD3DDevice* device, ITexture* scene, int32_t progress, int32_t strength) {
  if (!m.shader.Build(kNoiseDeclaration, kNoiseVertexShader, kNoisePixelShader)) return false;
  const SIZE size = scene->GetSize(), real = scene->GetTextureSize();
  const int32_t w = size.cx, h = size.cy;
  CD3DTexture noise;
  if (!noise.Create(m.vertical ? h : w, 256, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false) || !noise.Lock()) return false;
  FillZyamiNoise(m.random, strength, m.vertical, noise.GetBits(), noise.GetPitch(), m.vertical ? h : w);
  noise.Unlock();

  const float us = static_cast<float>(w) / static_cast<float>(real.cx);
  const float vs = static_cast<float>(h) / static_cast<float>(real.cy);
  const float nu = static_cast<float>(noise.GetSize().cx) / static_cast<float>(noise.GetTextureSize().cx);
  const float rows = static_cast<float>(m.vertical ? w : h) / 256.0f;
  NoiseVertex v[4];
  if (!m.vertical) {
    // The noise runs along the screen's rows and repeats every 256 rows.
    const float dx = 1.0f / static_cast<float>(real.cx), dy = 1.0f / static_cast<float>(real.cy);
    v[0] = {-1 - dx, -1 + dy, 0, 0, vs, 0, rows};
    v[1] = {-1 - dx, 1 + dy, 0, 0, 0, 0, 0};
    v[2] = {1 - dx, -1 + dy, 0, us, vs, nu, rows};
    v[3] = {1 - dx, 1 + dy, 0, us, 0, nu, 0};
  } else {
    // The noise texture turned a quarter: its rows run down the screen and repeat every 256 columns.
    v[0] = {-1, -1, 0, 0, vs, nu, 0};
    v[1] = {-1, 1, 0, 0, 0, 0, 0};
    v[2] = {1, -1, 0, us, vs, nu, rows};
    v[3] = {1, 1, 0, us, 0, 0, rows};
  }
  CD3DVertexBuffer buffer;
  if (!buffer.Create(sizeof(NoiseVertex), D3DFVF_XYZ | D3DFVF_TEX2, 4, D3DPOOL_MANAGED, false, false) ||
      !buffer.Lock())
    return false;
  std::memcpy(buffer.GetData(), v, sizeof(v));
  buffer.Unlock();

  const bool clampScene = !m.vertical && progress >= 512;
  device->SetTextureAddressMode(1, D3DTADDRESS_WRAP, D3DTADDRESS_WRAP);
  device->SetTextureAddressMode(0, clampScene ? D3DTADDRESS_CLAMP : D3DTADDRESS_WRAP,
                                clampScene ? D3DTADDRESS_CLAMP : D3DTADDRESS_WRAP);
  device->SetTexture(0, scene->GetTile(0, 0));
  device->SetTexture(1, &noise);
  device->SetVertexShader(m.shader.VertexHandle());
  device->SetPixelShader(m.shader.PixelHandle());
  device->SetVertexBuffer(&buffer);
  const float q = 100.0f / static_cast<float>(m.vertical ? h : w);
  const float constants[4][4] = {{q, q, q, q},
                                 {us, vs, 0, 0},
                                 {0, 0, 0, 0},
                                 {us / static_cast<float>(w), vs / static_cast<float>(h), 0, 0}};
  device->SetPixelShaderConstant(0, constants, 4);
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

bool DrawNoise(bool vertical, CD3DDevice* device, ITexture* oldScene, ITexture* newScene, int32_t progress) {
  if (const auto edge = TransEdgeBoth(device, oldScene, newScene, progress)) return *edge;
  // The old scene up to the middle, the new one after it.
  ITexture* scene = progress < 512 ? oldScene : newScene;
  const int32_t strength = ZyamiStrength(vertical, progress);
  CD3DDeviceCaps* caps = device->GetDeviceCaps();
  const SIZE to = oldScene->GetTileCount(), ts = scene->GetTileCount();
  if (caps != nullptr && caps->GetMaxTextureBlendStages() >= 2 && caps->IsPixelShaderVersion(1, 4) && to.cx == 1 &&
      to.cy == 1 && ts.cx == 1 && ts.cy == 1)
    return DrawNoiseShader(Member(vertical), device, scene, progress, strength);
  if (!FitsOneTexture(device, scene))
    return oldScene->Draw(0.0f, 0.0f, kTransOpaque) && newScene->Draw(0.0f, 0.0f, TransFadeInColor(progress));
  // The streaks are weakest at the ends and strongest (effect progress 768) in the middle.
  const int32_t effectProgress = progress < 512 ? 1024 - progress / 2 : 768 + (progress - 512) / 2;
  return DrawThroughEffect(vertical ? TransEffectBlit::kStreakNoiseV : TransEffectBlit::kStreakNoiseH, scene,
                           scene->GetFormat(), effectProgress);
}

}  // namespace

int32_t ZyamiStrength(bool vertical, int32_t progress) {
  const int32_t top = vertical ? 100 : 127;
  return progress < 512 ? progress * top / 512 : (512 - progress) * top / 512 + top;
}

void FillZyamiNoise(Math::CRandom& random, int32_t strength, bool vertical, uint8_t* bits, int32_t pitch,
                    int32_t width) {
  const uint32_t a = strength > 0 ? static_cast<uint32_t>(strength) : 0u;
  const int channel = vertical ? 1 : 2;  // green or red of a B, G, R, A pixel
  for (int row = 0; row < 256; ++row) {
    uint8_t* out = bits + static_cast<ptrdiff_t>(row) * pitch;
    int32_t x = 0;
    auto put = [&](int32_t k) {
      uint8_t* p = out + 4 * x++;
      p[0] = p[1] = p[2] = p[3] = 0x80;
      p[channel] = static_cast<uint8_t>(128 + k);
    };
    uint32_t skip = random.Get(a);
    while (x < width) {
      const int32_t j = static_cast<int32_t>(vertical ? random.Get(a / 2) + a / 2 : random.Get(a));
      if (j == 0) {
        put(0);
        continue;
      }
      for (int32_t k = j; k >= -j && x < width; --k) {
        if (skip > 0) {
          --skip;
          continue;
        }
        put(k);
      }
    }
  }
}

// The tests' hook, declared for them in graphics/transition/testing/trans_hooks.h.
void SetTransEffectWatcherForTesting(TransEffectWatcher watcher) { g_Watcher.store(watcher); }

bool CTrans3DBit1::DrawOld(CD3DDevice* device, ITexture* oldScene, int32_t progress) {
  return DrawDither(TransEffectBlit::kDitherOrdered, device, oldScene, progress);
}
bool CTrans3DBit2::DrawOld(CD3DDevice* device, ITexture* oldScene, int32_t progress) {
  return DrawDither(TransEffectBlit::kDitherSpiral, device, oldScene, progress);
}
bool CTrans3DBit3::DrawOld(CD3DDevice* device, ITexture* oldScene, int32_t progress) {
  return DrawDither(TransEffectBlit::kDissolveBlocks, device, oldScene, progress);
}
bool CTrans3DZyamiZyami1::DrawBoth(CD3DDevice* device, ITexture* oldScene, ITexture* newScene, int32_t progress) {
  return DrawNoise(false, device, oldScene, newScene, progress);
}
bool CTrans3DZyamiZyami2::DrawBoth(CD3DDevice* device, ITexture* oldScene, ITexture* newScene, int32_t progress) {
  return DrawNoise(true, device, oldScene, newScene, progress);
}

}  // namespace VuskGameSDK4th::Base::Graphics::Graphics3D
