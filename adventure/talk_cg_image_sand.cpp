#include "adventure/talk_cg_image_sand.h"

#include <algorithm>
#include <cmath>

#include "base/auxiliary/debug_print.h"
#include "gamebase/texture_filter.h"
#include "graphics/graphics3d/d3d_device.h"
#include "graphics/graphics3d/d3d_device_reference.h"
#include "graphics/graphics3d/d3d_viewport.h"
#include "graphics/graphics3d/d3d_texture.h"

namespace VuskGameSDK4th::GameLibrary {

using Base::Math::CMatrix;
using namespace LayerMatrix;
using namespace EffectDropRules;

namespace {

constexpr int kWarmUpUpdates = 1000;

}  // namespace

CTalkCgImageSand::~CTalkCgImageSand() {
  ClearAnimation();
  m_bLoaded = false;
  for (auto& texture : m_Textures) texture.Release();
  m_Grains.clear();
}

void CTalkCgImageSand::Suspend() {
  for (auto& texture : m_Textures) texture.ReleaseResource();
}

void CTalkCgImageSand::Resume() {
  for (auto& texture : m_Textures) texture.RestoreResource();
}

bool CTalkCgImageSand::Load(int speed, int fieldRotation, int maximumCount) {
  // Speeds below 0 would be taken as huge unsigned ranges, and every grain of a huge maximum count would be
  // made and moved a thousand times right here: both are kept within what the effect can show.
  m_Speed = std::clamp(speed, 0, kMaxSpeed);
  m_MaximumCount = std::min(maximumCount, kMaxCount);
  if (m_Speed != speed || m_MaximumCount != maximumCount)
    Base::Auxiliary::DebugPrint("sand layer: speed %d and maximum count %d out of range (%d and %d used)", speed,
                                maximumCount, m_Speed, m_MaximumCount);
  m_FieldRotation = fieldRotation;
  m_BaseDirection = 0;
  for (int i = 0; i < 3; ++i) {
    m_Textures[i].Load(kGrainPictures[i], D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false);
    m_bVisible[i] = VisibleBounds(m_Textures[i], &m_Visible[i]);
  }
  m_bLoaded = true;
  for (int i = 0; i < kWarmUpUpdates; ++i) Update();
  return true;
}

void CTalkCgImageSand::_Emit() {
  Base::Math::CRandom& random = GetRandom();
  EffectDrop grain;
  grain.kind = Random(3);
  grain.direction = WrapDirection(Random(40) + m_BaseDirection - 20);
  grain.scale = static_cast<float>(Random(20480)) / 1024.0f;
  const int r = Margin(grain.scale);
  switch (Random(4)) {
    case 0:
      grain.x = -r;
      grain.y = Random(kEffectScreenHeight);
      break;
    case 1:
      grain.x = r + kEffectScreenWidth;
      grain.y = Random(kEffectScreenHeight);
      break;
    case 2:
      grain.x = Random(kEffectScreenWidth);
      grain.y = -r;
      break;
    default:
      grain.x = Random(kEffectScreenWidth);
      grain.y = r + kEffectScreenHeight;
      break;
  }
  grain.x *= 16;
  grain.y *= 16;
  grain.speed = KindSpeed(grain.kind, m_Speed, random);
  m_Grains.push_back(grain);
}

void CTalkCgImageSand::_Move(EffectDrop& grain) const {
  Move(grain);
  if (grain.speed == 0) {
    grain.alive = false;
    return;
  }
  // Dropped only once past the edges it flies towards, by the margin its scale needs.
  const int r = Margin(grain.scale);
  const int right = r + kEffectScreenWidth, bottom = r + kEffectScreenHeight;
  bool gone;
  if (grain.direction < 128) {
    gone = grain.drawX > right || grain.drawY < -r;
  } else if (grain.direction < 256) {
    gone = grain.drawX < -r || grain.drawY < -r;
  } else if (grain.direction < 384) {
    gone = grain.drawX < -r || grain.drawY > bottom;
  } else {
    gone = grain.drawX > right || grain.drawY > bottom;
  }
  if (gone) grain.alive = false;
}

void CTalkCgImageSand::Update() {
  if (!m_bLoaded) return;
  const int k = EmitCount(static_cast<int>(m_Grains.size()), m_MaximumCount, GetRandom());
  for (int i = 0; i < k; ++i) _Emit();
  for (EffectDrop& grain : m_Grains) _Move(grain);
  m_Grains.erase(std::remove_if(m_Grains.begin(), m_Grains.end(), [](const EffectDrop& g) { return !g.alive; }),
                 m_Grains.end());
}

void CTalkCgImageSand::Draw() {
  if (!EffectsOn()) return;
  namespace g3d = Base::Graphics::Graphics3D;
  // The field turns about the screen's origin by twice its rotation (given in 256ths of a turn).
  const CMatrix field = Rotation((m_FieldRotation & 255) * 2);
  // Most grains are out of sight, flying in from or out to a margin as wide as their scale; a grain whose quad
  // lies wholly outside the viewport draws nothing, so it is left out, and the grains of one picture on either
  // side of it go as one run.
  g3d::CD3DDeviceReference reference;
  g3d::CD3DDevice* device = reference.GetD3DDevice();
  const bool cull = device != nullptr;
  const g3d::CD3DViewport viewport = cull ? device->GetViewport() : g3d::CD3DViewport();
  const float left = static_cast<float>(viewport.X) - 1.0f, top = static_cast<float>(viewport.Y) - 1.0f;
  const float right = static_cast<float>(viewport.X + viewport.Width) + 1.0f;
  const float bottom = static_cast<float>(viewport.Y + viewport.Height) + 1.0f;
  auto outside = [&](const g3d::TexturedVertex (&quad)[4]) {
    if (!cull) return false;
    float x0 = quad[0].x, x1 = quad[0].x, y0 = quad[0].y, y1 = quad[0].y;
    for (const g3d::TexturedVertex& v : quad) {
      x0 = std::min(x0, v.x), x1 = std::max(x1, v.x);
      y0 = std::min(y0, v.y), y1 = std::max(y1, v.y);
    }
    return x1 < left || x0 > right || y1 < top || y0 > bottom;
  };
  // Before any matrix is made, a grain whose picture's reach (about the point it is scaled about, which the
  // field turns to (fx, fy)) lies wholly outside the viewport is dropped at once: most are.
  const float fieldCos = field.m[0], fieldSin = field.m[1];
  float reach[3] = {};
  for (int kind = 0; kind < 3; ++kind) {
    const g3d::FRect& visible = m_Visible[kind];
    const float dx = std::max(std::fabs(visible.left - 32.0f), std::fabs(visible.right - 32.0f));
    const float dy = std::max(std::fabs(visible.top - 32.0f), std::fabs(visible.bottom - 32.0f));
    reach[kind] = std::sqrt(dx * dx + dy * dy) * 1.001f;
  }
  auto farOutside = [&](const EffectDrop& grain) {
    if (!cull) return false;
    const float cx = static_cast<float>(grain.drawX + 32), cy = static_cast<float>(grain.drawY + 32);
    const float fx = cx * fieldCos - cy * fieldSin, fy = cx * fieldSin + cy * fieldCos;
    const float r = reach[grain.kind] * grain.scale + 4.0f;
    return fx + r < left || fx - r > right || fy + r < top || fy - r > bottom;
  };
  GameBase::SetTextureFilter(2, 2);
  // Grains go to the device in list order; a run of grains of one picture goes as one draw.
  int batchKind = -1;
  auto flush = [&] {
    if (batchKind >= 0) DrawQuads(m_Textures[batchKind].GetTile(0, 0), m_Batch);
    m_Batch.clear();
    batchKind = -1;
  };
  for (const EffectDrop& grain : m_Grains) {
    g3d::CTextureMulti& texture = m_Textures[grain.kind];
    if (!m_bVisible[grain.kind] || !texture.IsValid() || farOutside(grain)) continue;
    // Each grain is scaled about its picture's point (32, 32), which lands at its draw position + 32.
    CMatrix m = Then(Translation(-32.0f, -32.0f), Scaling(grain.scale, grain.scale));
    m = Then(m, Translation(static_cast<float>(grain.drawX + 32), static_cast<float>(grain.drawY + 32)));
    m = Then(m, field);
    // Only the part of the picture that can show is drawn, placed where the whole picture would put it.
    const g3d::FRect& visible = m_Visible[grain.kind];
    const SIZE tiles = texture.GetTileCount();
    if (tiles.cx != 1 || tiles.cy != 1) {
      flush();
      texture.DrawRectTransform(&m, visible, visible, 0xFFFFFFFF);
      continue;
    }
    const SIZE size = texture.GetSize(), allocated = texture.GetTextureSize();
    g3d::TexturedVertex quad[4];
    if (!g3d::BuildTransformedQuad(m, visible, visible, allocated.cx, allocated.cy, 0xFFFFFFFF, size.cx * 0.5f,
                                   size.cy * 0.5f, quad) ||
        outside(quad))
      continue;
    if (grain.kind != batchKind) flush();
    batchKind = grain.kind;
    AppendQuad(m_Batch, quad);
  }
  flush();
  GameBase::SetTextureFilter(1, 1);
}

}  // namespace VuskGameSDK4th::GameLibrary
