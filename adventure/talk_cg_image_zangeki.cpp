/*
 * Wraps one slash sequence as a picture layer. Create builds and starts the sequence, and the
 * frame, draw and device calls then pass to it as long as one is held. Without a sequence these
 * calls do nothing and IsEnd reads true, so a wait on the layer cannot hang.
 */
#include "adventure/talk_cg_image_zangeki.h"

#include <utility>

namespace VuskGameSDK4th::GameLibrary {

CTalkCgImageZangeki::CTalkCgImageZangeki(SoundFactory sounds) : m_Sounds(std::move(sounds)) {}

CTalkCgImageZangeki::~CTalkCgImageZangeki() = default;

bool CTalkCgImageZangeki::Create(int type, int first, int second, ZangekiDecoded decoded) {
  // The old sequence is gone before the new one is made, so a refused type leaves the layer empty
  // and ended.
  m_pEffect.reset();
  m_pEffect = MakeZangeki(type, GetConfig(), m_Sounds);
  if (!m_pEffect) return false;
  // Pictures and sounds read ahead are handed over before Start.
  m_pEffect->SetDecoded(std::move(decoded));
  m_pEffect->SetOpenedSounds(m_OpenedSounds);
  m_pEffect->Start(first, second);
  return true;
}

bool CTalkCgImageZangeki::IsEnd() const { return !m_pEffect || m_pEffect->IsFinished(); }

void CTalkCgImageZangeki::Update() {
  if (m_pEffect) m_pEffect->Update();
  // Keys given to this layer drive setters that do nothing, but a finite animation still has to end.
  StepAnimation();
}

void CTalkCgImageZangeki::Draw() {
  if (m_pEffect) m_pEffect->Draw();
}

void CTalkCgImageZangeki::Restore() {
  if (m_pEffect) m_pEffect->Restore();
}

void CTalkCgImageZangeki::Suspend() {
  if (m_pEffect) m_pEffect->Suspend();
}

void CTalkCgImageZangeki::Resume() {
  if (m_pEffect) m_pEffect->Resume();
}

void CTalkCgImageZangeki::GetScale(float* sx, float* sy, POINT* center) const {
  if (sx) *sx = 0.0f;
  if (sy) *sy = 0.0f;
  if (center) *center = {0, 0};
}

void CTalkCgImageZangeki::GetRotate(int* angle, POINT* center) const {
  if (angle) *angle = 0;
  if (center) *center = {0, 0};
}

std::array<float, 16> CTalkCgImageZangeki::GetMatrix() const {
  return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
}

bool CTalkCgImageZangeki::DrawSmall() {
  Draw();
  return true;
}

}  // namespace VuskGameSDK4th::GameLibrary
