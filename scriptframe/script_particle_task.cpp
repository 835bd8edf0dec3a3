#include "scriptframe/script_particle_task.h"

#include <algorithm>
#include <cmath>

#include "base/auxiliary/debug_print.h"
#include "base/math/matrix.h"
#include "base/math/random.h"

namespace VuskGameSDK4th::GameFrameWithScript {

namespace {
constexpr uint32_t kColorKey = 0xFF00FF00;
constexpr int kPrefillSteps = 1000;
// Later pictures fly slower.
constexpr float kPictureSpeed[CGameScript_ParticleSpriteTask::kPictures] = {1.2f, 1.1f, 1.0f, 0.9f, 0.8f};

// One generator for every emitter, apart from the scripts' own "GetRandom".
uint32_t Random(int64_t n) {
  static Base::Math::CRandom random;
  return random.Get(static_cast<uint32_t>(n));
}
}  // namespace

bool CGameScript_ParticleSpriteTask::Load(const std::string (&files)[kPictures], int direction, int speed,
                                          int count) {
  Release();
  m_Direction = direction;
  m_Speed = speed;
  m_Count = std::clamp(count, 0, kMaxCount);
  if (m_Count != count)
    Base::Auxiliary::DebugPrint("particle count %d out of range 0 to %d; %d used", count, kMaxCount, m_Count);
  m_bLoaded = true;
  for (int i = 0; i < kPictures; ++i)
    m_Textures[i] = m_pTexturePool != nullptr ? m_pTexturePool->GetTexture(files[i].c_str(), true, kColorKey) : nullptr;
  for (int i = 0; i < kPrefillSteps; ++i) Emit();
  m_Bright = 255;
  return true;
}

void CGameScript_ParticleSpriteTask::Release() {
  m_bLoaded = false;
  m_Direction = m_Speed = m_Count = 0;
  m_Particles.clear();
  for (GameBase::ITexture*& t : m_Textures) {
    if (t != nullptr && m_pTexturePool != nullptr) m_pTexturePool->ReleaseTexture(t);
    t = nullptr;
  }
}

void CGameScript_ParticleSpriteTask::SetBright(int bright) { m_Bright = std::clamp(bright, 0, 255); }

void CGameScript_ParticleSpriteTask::GetPictureSize(int index, int& width, int& height) const {
  width = height = 0;
  if (index < 0 || index >= kPictures || m_Textures[index] == nullptr) return;
  const SIZE size = m_Textures[index]->GetSize();
  width = size.cx;
  height = size.cy;
}

bool CGameScript_ParticleSpriteTask::_Make(PARTICLE& p) {
  int index = static_cast<int>(Random(kPictures));
  for (int tries = 0; tries < kPictures && m_Textures[index] == nullptr; ++tries) index = (index + 1) % kPictures;
  // Without any picture there is nothing to place, move or draw.
  if (m_Textures[index] == nullptr) return false;
  int w = 0, h = 0;
  GetPictureSize(index, w, h);
  const float W = static_cast<float>(m_ScreenWidth), H = static_cast<float>(m_ScreenHeight);
  const int d = m_Direction;
  p = PARTICLE();
  p.picture = index;
  if ((d >= 0 && d <= 45) || (d >= 315 && d <= 360)) {
    p.x = static_cast<float>(-w);
    p.y = static_cast<float>(Random(2 * static_cast<int64_t>(m_ScreenHeight))) - H * 0.5f;
  } else if (d > 45 && d <= 135) {
    p.x = static_cast<float>(Random(2 * static_cast<int64_t>(m_ScreenWidth))) - W * 0.5f;
    p.y = H;
  } else if (d > 135 && d <= 225) {
    p.x = W;
    p.y = static_cast<float>(Random(2 * static_cast<int64_t>(m_ScreenHeight))) - H * 0.5f;
  } else {
    p.x = static_cast<float>(Random(2 * static_cast<int64_t>(m_ScreenWidth))) - W * 0.5f;
    p.y = static_cast<float>(-h);
  }
  const float s = static_cast<float>(m_Speed);
  const float speed = s + (static_cast<float>(Random(m_Speed)) - s / 3.0f) / 10.0f;
  const float angle = (static_cast<float>(d) + (static_cast<float>(Random(100)) - 33.0f) / 60.0f) * 3.1415927f / 180.0f;
  p.vx = std::cos(angle) * speed * kPictureSpeed[index];
  p.vy = -std::sin(angle) * speed * kPictureSpeed[index];
  return true;
}

void CGameScript_ParticleSpriteTask::Emit() {
  if (!m_bLoaded) return;
  const int64_t cap = static_cast<int64_t>(kCapPerCount) * m_Count;
  for (int i = 0; i < m_Count; ++i) {
    if (Random(1000) != 0 || static_cast<int64_t>(m_Particles.size()) >= cap) continue;
    PARTICLE p;
    if (_Make(p)) m_Particles.push_back(p);
  }
  const float W = static_cast<float>(m_ScreenWidth), H = static_cast<float>(m_ScreenHeight);
  for (PARTICLE& p : m_Particles) {
    if (!p.alive || p.out) continue;
    p.x += p.vx;
    p.y += p.vy;
    int w = 0, h = 0;
    GetPictureSize(p.picture, w, h);
    if ((p.vx >= 0 && p.x > W) || (p.vx < 0 && p.x < -w) || (p.vy >= 0 && p.y > H) || (p.vy < 0 && p.y < -h))
      p.out = true;
  }
  m_Particles.remove_if([](const PARTICLE& p) { return p.out || !p.alive; });
}

void CGameScript_ParticleSpriteTask::Draw() {
  if (!m_bLoaded) return;
  // Additive drawing ignores alpha, so the brightness scales the colour as well: 0 adds nothing.
  const DWORD b = static_cast<DWORD>(m_Bright);
  const DWORD color = (b << 24) | (b << 16) | (b << 8) | b;
  for (const PARTICLE& p : m_Particles) {
    if (!p.alive || p.out) continue;
    Base::Math::CMatrix m;
    Base::Math::MatrixScaling(&m, p.scale, p.scale, 0);
    m_Textures[p.picture]->DrawAddTransform(&m, p.x, p.y, color);
  }
}

}  // namespace VuskGameSDK4th::GameFrameWithScript
