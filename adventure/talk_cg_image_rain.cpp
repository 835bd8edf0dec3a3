#include "adventure/talk_cg_image_rain.h"

#include <algorithm>

#include "base/auxiliary/debug_print.h"
#include "gamebase/texture_filter.h"
#include "graphics/graphics3d/d3d_texture.h"

namespace VuskGameSDK4th::GameLibrary {

namespace g3d = Base::Graphics::Graphics3D;
using Base::Math::CMatrix;
using namespace LayerMatrix;
using namespace EffectDropRules;

namespace {

constexpr int kWarmUpUpdates = 1000;
// Drops are dropped once this far past the screen on the side they fly towards.
constexpr int kRightLimit = 1204, kBottomLimit = 1004, kNearLimit = -404;

}  // namespace

// ---- CTalkCgImageRainBase ----------------------------------------------------------------------------------

CTalkCgImageRainBase::~CTalkCgImageRainBase() {
  ClearAnimation();
  m_bLoaded = false;
  m_Streak.Release();
  m_Source.Release();
  m_Drops.clear();
}

void CTalkCgImageRainBase::_BuildTextures() {
  m_bVisible = false;
  // The picture stays in system memory; only its copy in the streak texture is drawn. Nothing writes to it,
  // and a device reset keeps it (or reads it again itself), so once loaded it is only copied again.
  if (!m_Source.IsValid() && !m_Source.Load(kPicture, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, false)) return;
  const SIZE size = m_Source.GetSize();
  if (!m_Streak.Create(size.cx, kStreakHeight, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false)) return;
  m_Streak.Clear(0);
  m_Streak.CopyFromTexture(&m_Source, 0, 0, 0, 0, size.cx, std::min<int>(size.cy, kStreakHeight));
  m_bVisible = VisibleBounds(m_Streak, &m_Visible);
}

void CTalkCgImageRainBase::Start(int speed, int fieldRotation, int maximumCount) {
  // As for the sand: no negative speed (a huge unsigned range) and no count beyond what can be shown.
  m_Speed = std::clamp(speed, 0, kMaxSpeed);
  m_MaximumCount = std::min(maximumCount, kMaxCount);
  if (m_Speed != speed || m_MaximumCount != maximumCount)
    Base::Auxiliary::DebugPrint("rain layer: speed %d and maximum count %d out of range (%d and %d used)", speed,
                                maximumCount, m_Speed, m_MaximumCount);
  m_FieldRotation = fieldRotation;
  m_BaseDirection = 0;
  _BuildTextures();
  m_bLoaded = true;
  for (int i = 0; i < kWarmUpUpdates; ++i) Update();
}

const CMatrix& CTalkCgImageRainBase::TurnedStreak(int direction) {
  // Built the first time a draw asks (the table is 512 matrices); the products are those a drop's own
  // chain would make.
  if (m_Turned.empty()) {
    m_Turned.resize(512);
    const CMatrix shrunk = Then(Translation(-202.0f, -3.0f), Scaling(0.5f, 0.3f));
    for (int d = 0; d < 512; ++d) m_Turned[d] = Then(shrunk, Rotation(-d));
  }
  return m_Turned[WrapDirection(direction)];
}

void CTalkCgImageRainBase::Restore() {
  if (m_bLoaded) _BuildTextures();
}

void CTalkCgImageRainBase::Update() {
  if (!m_bLoaded) return;
  const int k = EmitCount(static_cast<int>(m_Drops.size()), m_MaximumCount, GetRandom());
  for (int i = 0; i < k; ++i) {
    EffectDrop drop;
    EmitOne(drop);
    m_Drops.push_back(drop);
  }
  for (EffectDrop& drop : m_Drops) {
    Move(drop);
    StepDrop(drop);
    if (drop.speed == 0) {
      drop.alive = false;
      continue;
    }
    const int d = drop.direction;
    const bool gone = d < 128   ? drop.drawX > kRightLimit || drop.drawY < kNearLimit
                      : d < 256 ? drop.drawX < kNearLimit || drop.drawY < kNearLimit
                      : d < 384 ? drop.drawX < kNearLimit || drop.drawY > kBottomLimit
                                : drop.drawX > kRightLimit || drop.drawY > kBottomLimit;
    if (gone) drop.alive = false;
  }
  m_Drops.erase(std::remove_if(m_Drops.begin(), m_Drops.end(), [](const EffectDrop& d) { return !d.alive; }),
                m_Drops.end());
}

void CTalkCgImageRainBase::Draw() {
  if (!EffectsOn()) return;
  g3d::CD3DTexture* tile = m_Streak.IsValid() ? m_Streak.GetTile(0, 0) : nullptr;
  if (tile == nullptr || !m_bVisible) return;
  // The field turns about the screen centre by twice its rotation (given in 256ths of a turn).
  CMatrix field = Then(Translation(-400.0f, -300.0f), Rotation((m_FieldRotation & 255) * 2));
  field = Then(field, Translation(400.0f, 300.0f));
  m_Batch.clear();
  m_Batch.reserve(6 * m_Drops.size());
  for (const EffectDrop& drop : m_Drops) {
    // The streak is shrunk about its point (202, 3) and laid along its motion (the first products, the same
    // for every drop of a direction, made once).
    CMatrix m = Then(TurnedStreak(drop.direction),
                     Translation(static_cast<float>(drop.drawX + 202), static_cast<float>(drop.drawY + 3)));
    g3d::TexturedVertex quad[4];
    if (BuildQuad(drop, Then(m, field), quad)) AppendQuad(m_Batch, quad);
  }
  // In list order, as one draw after another would lay them.
  GameBase::SetTextureFilter(2, 2);
  DrawQuads(tile, m_Batch);
  GameBase::SetTextureFilter(1, 1);
}

// ---- CTalkCgImageRain --------------------------------------------------------------------------------------

bool CTalkCgImageRain::Load(int speed, int fieldRotation, int maximumCount) {
  Start(speed, fieldRotation, maximumCount);
  return true;
}

void CTalkCgImageRain::EmitOne(EffectDrop& drop) {
  drop.kind = Random(3);
  drop.direction = WrapDirection(Random(11) - 10);
  switch (Random(4)) {
    case 0:
      drop.x = -888;
      drop.y = Random(900) - 90;
      break;
    case 1:
      drop.x = 1688;
      drop.y = Random(900) - 90;
      break;
    case 2:
      drop.x = Random(1200) - 120;
      drop.y = -888;
      break;
    default:
      drop.x = Random(1200) - 120;
      drop.y = 1488;
      break;
  }
  drop.x *= 16;
  drop.y *= 16;
  drop.speed = KindSpeed(drop.kind, GetSpeed(), GetRandom());
}

bool CTalkCgImageRain::BuildQuad(const EffectDrop&, const CMatrix& transform, g3d::TexturedVertex quad[4]) {
  g3d::ITexture* streak = GetStreak();
  g3d::FRect visible;
  GetVisible(&visible);
  // As the streak's transformed draw places it, of the rows that can show.
  const SIZE size = streak->GetSize(), allocated = streak->GetTextureSize();
  return g3d::BuildTransformedQuad(transform, visible, visible, allocated.cx, allocated.cy, kColor, size.cx * 0.5f,
                                   size.cy * 0.5f, quad);
}

// ---- CTalkCgImageRainEx ------------------------------------------------------------------------------------

bool CTalkCgImageRainEx::Load(int speed, int, int maximumCount, int sprayX, int sprayY, int) {
  // The spray point is kept within reach of the screen, so its sixteenths of a pixel fit an int.
  m_SprayX = std::clamp(sprayX, -kMaxSprayDistance, kMaxSprayDistance);
  m_SprayY = std::clamp(sprayY, -kMaxSprayDistance, kMaxSprayDistance);
  Start(speed, 0, maximumCount);
  return true;
}

void CTalkCgImageRainEx::EmitOne(EffectDrop& drop) {
  drop.kind = Random(3);
  drop.direction = Random(512);
  drop.headAlpha = -128;
  drop.tailAlpha = 0;
  const int jitterX = Random(20);
  drop.x = (m_SprayX + jitterX - 10 - 202) * 16;
  drop.y = (m_SprayY + Random(20) - 10) * 16;
  drop.speed = KindSpeed(drop.kind, GetSpeed(), GetRandom());
}

void CTalkCgImageRainEx::RiseSpray(EffectDrop& drop) {
  const float rise = static_cast<float>(drop.speed) / 50.0f;
  drop.headAlpha = std::min(static_cast<int>(static_cast<float>(drop.headAlpha) + rise), 255);
  drop.tailAlpha = std::min(static_cast<int>(static_cast<float>(drop.tailAlpha) + rise), 255);
}

bool CTalkCgImageRainEx::BuildQuad(const EffectDrop& drop, const CMatrix& transform, g3d::TexturedVertex quad[4]) {
  g3d::ITexture* streak = GetStreak();
  g3d::FRect visible;
  GetVisible(&visible);
  const SIZE size = streak->GetSize();
  const SIZE allocated = streak->GetTextureSize();
  const float w = static_cast<float>(size.cx);
  // The strip keeps its whole length (the ends carry the two alphas) but only the rows that can show.
  const float top = visible.top, bottom = visible.bottom;
  const float u = w / static_cast<float>(allocated.cx), v0 = top / static_cast<float>(allocated.cy),
              v1 = bottom / static_cast<float>(allocated.cy);
  auto alpha = [](int a) { return static_cast<DWORD>(std::clamp(a, 0, kMaxAlpha)) << 24 | 0x00FFFFFFu; };
  const DWORD head = alpha(drop.headAlpha), tail = alpha(drop.tailAlpha);
  // The left edge is the head.
  const struct {
    float x, y, u, v;
    DWORD color;
  } corners[4] = {{-0.5f, top - 0.5f, 0.0f, v0, head},
                  {w - 0.5f, top - 0.5f, u, v0, tail},
                  {-0.5f, bottom - 0.5f, 0.0f, v1, head},
                  {w - 0.5f, bottom - 0.5f, u, v1, tail}};
  const float* m = transform.m;
  for (int i = 0; i < 4; ++i) {
    const auto& c = corners[i];
    quad[i] = {c.x * m[0] + c.y * m[4] + m[12], c.x * m[1] + c.y * m[5] + m[13], 0.0f, 1.0f, c.color, c.u, c.v};
  }
  return true;
}

}  // namespace VuskGameSDK4th::GameLibrary
