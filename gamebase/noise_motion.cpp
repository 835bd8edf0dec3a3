// The noise motions: the streaks by pixel shader (two texture stages and pixel shader 1.4) or by the
// software streak transfer.

#include <algorithm>
#include <cstring>

#include "graphics/graphics3d/d3d_device.h"
#include "graphics/graphics3d/d3d_device_caps.h"
#include "graphics/graphics3d/d3d_device_reference.h"
#include "graphics/graphics3d/d3d_pixel_shader.h"
#include "graphics/graphics3d/d3d_surface.h"
#include "graphics/graphics3d/d3d_texture.h"
#include "graphics/graphics3d/d3d_vertex_buffer.h"
#include "graphics/graphics3d/d3d_vertex_shader.h"
#include "graphics/transition/trans3d_noise.h"
#include "gamebase/motions.h"

namespace VuskGameSDK4th::GameBase {

namespace g3d = Base::Graphics::Graphics3D;
using Base::Math::CMatrix;
using Base::Math::CRandom;
using Base::Math::CVector3;

namespace {

// The vertices carry finished screen positions, so Direct3D skips its own transform and the
// placement is done on the CPU in TransformPerspective.
constexpr DWORD kNoiseFVF = D3DFVF_XYZRHW | D3DFVF_TEX2;  // 0x204
constexpr int kNoiseRows = 256;
// 0x80 in a channel is the zero point of a displacement, so this texel moves nothing in either
// direction.
constexpr uint32_t kUndisplaced = 0x80808080u;

// The quad is copied byte for byte into the vertex buffer, so the field order must stay that of
// kNoiseFVF: position with rhw, picture coordinates, then noise coordinates.
struct NoiseVertex {
  float x, y, z, rhw, u0, v0, u1, v1;
};
static_assert(sizeof(NoiseVertex) == 32, "the noise vertex is 32 bytes");

// The shaders of one kind of noise motion, made at its first shader draw and kept to the end of the
// process; made again when the device that owned them went away (its registry releases them).
class Shader {
 public:
  // Callable before each draw, since only a shader whose handle is 0 is created. After a failure
  // the next call tries again and keeps whichever shader was already made.
  bool Build() {
    if (m_Vertex.GetHandle() == 0 &&
        !m_Vertex.CreateShader(g3d::kNoiseDeclaration, g3d::kNoiseVertexShader,
                               static_cast<int>(std::strlen(g3d::kNoiseVertexShader))))
      return false;
    if (m_Pixel.GetHandle() == 0 &&
        !m_Pixel.CreateShader(g3d::kNoisePixelShader, static_cast<int>(std::strlen(g3d::kNoisePixelShader))))
      return false;
    return true;
  }
  DWORD PixelHandle() const { return m_Pixel.GetHandle(); }

 private:
  g3d::CD3DVertexShader m_Vertex;
  g3d::CD3DPixelShader m_Pixel;
};

// Both directions build the same two shader sources; what makes streaks horizontal or vertical is
// the noise texels, the noise coordinates and the constants set in _DrawShader.
Shader& ShaderOf(bool vertical) {
  static Shader horizontal;
  static Shader verticalShader;
  return vertical ? verticalShader : horizontal;
}

CRandom& RandomOf(bool vertical) {
  static CRandom horizontal;  // seeded from the millisecond clock
  static CRandom verticalRandom;
  return vertical ? verticalRandom : horizontal;
}

}  // namespace

// The tests' hook, declared for them in gamebase/testing/motion_hooks.h.
void SeedNoiseMotionsForTesting(uint32_t seed) {
  // Both generators get the same seed but advance separately, so drawing one direction does not
  // disturb the sequence of the other.
  RandomOf(false).Seed(seed);
  RandomOf(true).Seed(seed);
}

// Falls as the picture appears: v = 1 gives 126 horizontally (32385 / 256) and 63 vertically, v =
// 128 gives 63 and 31, and v = 254 gives 0 for both.
int NoiseAmplitude(int v, bool vertical) { return (256 - v) * 127 / (vertical ? 512 : 256); }

void FillNoiseRow(CRandom& random, int amplitude, bool vertical, uint32_t* row, int width) {
  // A negative amplitude would turn into a huge unsigned bound, so it is raised to 0 first.
  const uint32_t a = static_cast<uint32_t>(std::max(amplitude, 0));
  // The skip swallows the first texels of the ramps, so rows do not all begin at the top of a
  // ramp. What is left of it carries over into the next ramp; undisplaced texels do not use it up.
  int skip = static_cast<int>(random.Get(a));
  int i = 0;
  while (i < width) {
    const int len = static_cast<int>(random.Get(a));
    if (len == 0) {
      row[i++] = kUndisplaced;
      continue;
    }
    // A ramp has 2 x len + 1 texels: len = 2 writes 2, 1, 0, -1, -2, stored as 0x82, 0x81, 0x80,
    // 0x7F, 0x7E. The width check cuts the last ramp short at the row's end.
    for (int j = len; j >= -len && i < width; --j) {
      if (skip > 0) {
        --skip;
        continue;
      }
      // Lengths stay below 127, so j + 128 fits a byte without wrapping. Horizontal noise puts it
      // in red and vertical noise in green, with the other channels left at 0x80; a horizontal j =
      // 2 gives 0x80828080.
      const uint32_t c = static_cast<uint32_t>(j + 128) & 0xFFu;
      row[i++] = vertical ? (0x80800080u | c << 8) : (0x80008080u | c << 16);
    }
  }
}

ProjectedCorner TransformPerspective(float x, float y, const CMatrix& matrix, float width, float height) {
  const float e = 7.0f * std::max(width, height);
  CVector3 c(width, height, 0.0f);
  c.Transform(matrix);
  CVector3 p(x, y, 0.0f);
  p.Transform(matrix);
  // A point at z 0 gives f = 1, which leaves x and y as transformed and returns z = 1.
  const float f = e / (e + p.z);
  return {p.x - c.x * f + c.x, p.y - c.y * f + c.y, 1.0f / f};
}

CZyamizyamiMotionTexture::CZyamizyamiMotionTexture(bool vertical) : m_Vertical(vertical) {
  // This one counter drives both the tearing and, in the last steps, the alpha.
  _AddCounter({0, 256});
  Hide();
}

void CZyamizyamiMotionTexture::_DrawIn(const CMatrix& matrix) {
  const int v = m_Counters[0].GetValue();
  // At 0 the motion is still hidden, so nothing is drawn; the two noise paths therefore see v from
  // 1 to 254 only.
  if (m_pTexture == nullptr || v <= 0) return;
  const CMatrix placed = _PlaceMatrix(matrix);
  if (v >= 255) {
    // The last frames: the tearing has died away.
    _DrawTexture(nullptr, matrix, 0, v * m_Alpha / 256, false);
    return;
  }
  g3d::CD3DDeviceReference reference;
  g3d::CD3DDevice* device = reference.GetD3DDevice();
  if (device == nullptr) return;
  g3d::CD3DDeviceCaps* caps = device->GetDeviceCaps();
  // The shader path binds the picture to stage 0 and the noise to stage 1, hence the two stages.
  // Unknown capabilities lead to the software path.
  if (caps != nullptr && caps->GetMaxTextureBlendStages() >= 2 && caps->IsPixelShaderVersion(1, 4))
    _DrawShader(placed, v);
  else
    _DrawSoftware(placed, v);
}

void CZyamizyamiMotionTexture::_DrawShader(const CMatrix& placed, int v) {
  g3d::CD3DDeviceReference reference;
  g3d::CD3DDevice* device = reference.GetD3DDevice();
  Shader& shader = ShaderOf(m_Vertical);
  if (device == nullptr || !shader.Build()) return;
  const SIZE size = m_pTexture->GetSize();
  const int W = size.cx, H = size.cy;
  const D3DFORMAT format = m_pTexture->GetFormat();

  // The draw samples a copy of the picture, made anew each time along with the noise, so the
  // streaks change from draw to draw.
  g3d::CD3DTexture picture;
  if (!picture.Create(W, H, format, D3DPOOL_DEFAULT, false)) return;
  if (!g3d::CopyTextureToD3DTexture(&picture, m_pTexture, 0, 0, 0, 0, W, H)) return;
  g3d::CD3DTexture noise;
  if (!noise.Create(W, kNoiseRows, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false)) return;
  if (noise.Lock()) {
    const int amplitude = NoiseAmplitude(v, m_Vertical);
    CRandom& random = RandomOf(m_Vertical);
    for (int y = 0; y < kNoiseRows; ++y)
      FillNoiseRow(random, amplitude, m_Vertical, reinterpret_cast<uint32_t*>(noise.GetBits() + y * noise.GetPitch()),
                   W);
    noise.Unlock();
  }

  const float fW = static_cast<float>(W), fH = static_cast<float>(H);
  // The texture may be larger than the picture asked for, so coordinates end at the used share:
  // 640 texels in a 1024 wide texture end at 0.625.
  const float uP = fW / static_cast<float>(picture.GetTextureSize().cx);
  const float vP = fH / static_cast<float>(picture.GetTextureSize().cy);
  const float uN = fW / static_cast<float>(noise.GetTextureSize().cx);
  // One noise row per picture row (column): a fractional repeat count, so a picture under 256 texels
  // still gets its streaks rather than one row of noise stretched across it.
  const float rN = (m_Vertical ? fW : fH) / static_cast<float>(kNoiseRows);

  const float w = static_cast<float>(m_Source.right - m_Source.left);
  const float h = static_cast<float>(m_Source.bottom - m_Source.top);
  // The half pixel shift lines texels up with pixel centres, as Direct3D 8 rasterises. Corners run
  // top left, top right, bottom left, bottom right, the order the triangle strip needs.
  const float cornersX[4] = {-0.5f, w - 0.5f, -0.5f, w - 0.5f};
  const float cornersY[4] = {-0.5f, -0.5f, h - 0.5f, h - 0.5f};
  const float u0[4] = {0, uP, 0, uP}, v0[4] = {0, 0, vP, vP};
  const float hu1[4] = {0, uN, 0, uN}, hv1[4] = {0, 0, rN, rN};
  // The axes are swapped for vertical streaks: u1 grows downwards and v1 to the right, so each
  // noise row runs down a picture column.
  const float vu1[4] = {0, 0, uN, uN}, vv1[4] = {0, rN, 0, rN};
  NoiseVertex quad[4];
  for (int i = 0; i < 4; ++i) {
    const ProjectedCorner p = TransformPerspective(cornersX[i], cornersY[i], placed, fW, fH);
    // With rhw 1 at every corner, the texture coordinates are interpolated linearly on the screen.
    quad[i] = {p.x, p.y, p.z, 1.0f, u0[i], v0[i], m_Vertical ? vu1[i] : hu1[i], m_Vertical ? vv1[i] : hv1[i]};
  }
  g3d::CD3DVertexBuffer buffer;
  if (!buffer.Create(sizeof(NoiseVertex), kNoiseFVF, 4, D3DPOOL_DEFAULT, true, true) || !buffer.Lock()) return;
  std::memcpy(buffer.GetData(), quad, sizeof(quad));
  buffer.Unlock();

  // Taken along the axis the streaks slide on, so a larger picture gets a smaller factor: 100 /
  // 640 = 0.15625.
  const float k = 100.0f / (m_Vertical ? fH : fW);
  const float c0[4] = {k, k, k, k};
  const float c1[4] = {uP, vP, 0, 0};
  const float c2[4] = {0, 0, 0, 0};
  // This works out as one texel in texture coordinates: 0.625 / 640 = 1 / 1024.
  const float c3[4] = {uP / fW, vP / fH, 0, 0};
  device->SetRenderState(D3DCULL_NONE);
  device->SetTextureAddressMode(0, D3DTADDRESS_WRAP, D3DTADDRESS_WRAP);
  // Wrapping is what repeats the noise when rN exceeds 1, as with 480 rows, where it is 1.875.
  device->SetTextureAddressMode(1, D3DTADDRESS_WRAP, D3DTADDRESS_WRAP);
  device->SetTexture(0, &picture);
  device->SetTexture(1, &noise);
  device->SetVertexShader(kNoiseFVF);
  device->SetPixelShader(shader.PixelHandle());
  device->SetVertexBuffer(&buffer);
  device->SetPixelShaderConstant(0, c0, 1);
  device->SetPixelShaderConstant(1, c1, 1);
  device->SetPixelShaderConstant(2, c2, 1);
  device->SetPixelShaderConstant(3, c3, 1);
  device->EnableAlphaBlend(true);
  device->SetAlphaBlendMode(D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
  device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 2, 0);
  // The buffer and both textures are locals that end with this call, so the device is made to let
  // go of them first.
  device->SetVertexShader(0);
  device->SetPixelShader(0);
  device->SetVertexBuffer(nullptr);
  device->SetTexture(0, nullptr);
  device->SetTexture(1, nullptr);
}

void CZyamizyamiMotionTexture::_DrawSoftware(const CMatrix& placed, int v) {
  const SIZE size = m_pTexture->GetSize();
  const int W = size.cx, H = size.cy;
  const D3DFORMAT format = m_pTexture->GetFormat();
  g3d::CD3DSurface source;
  g3d::CD3DTexture streaks;
  if (!source.Create(W, H, format) || !streaks.Create(W, H, format, D3DPOOL_MANAGED, false)) return;
  // A new texture's contents are undefined, so it is cleared before the streaks are written into
  // it.
  if (!g3d::CopyTextureToSurface(&source, m_pTexture, 0, 0, 0, 0, W, H) || !streaks.Clear()) return;
  // The streaks' strength, 1024 - progress, runs from 255 down to 2 as v grows.
  const int progress = v + 768;
  const bool done = m_Vertical ? streaks.StreakNoiseVFrom(0, &source, 0, 0, 255, progress)
                               : streaks.StreakNoiseHFrom(0, &source, 0, 0, 255, progress);
  if (!done) return;
  // The target rectangle starts at the origin because the placed matrix does the positioning; the
  // source rectangle picks the shown part out of the full-size streak texture.
  const g3d::FRect dst{0.0f, 0.0f, static_cast<float>(m_Source.right - m_Source.left),
                       static_cast<float>(m_Source.bottom - m_Source.top)};
  const g3d::FRect src{static_cast<float>(m_Source.left), static_cast<float>(m_Source.top),
                       static_cast<float>(m_Source.right), static_cast<float>(m_Source.bottom)};
  streaks.DrawRectTransform(&placed, dst, src, 0xFFFFFFFFu);
}

}  // namespace VuskGameSDK4th::GameBase
