/*
 * Shows film grain by moving a window, half the noise picture's width and height, about the
 * picture and drawing it at double size. LoadPicture takes the texture from the owner's pool,
 * Update picks a new window when the counter wraps, and Draw stretches it. Update and Draw do
 * nothing without a valid texture.
 */
#include "adventure/talk_cg_image_noise.h"

#include "adventure/talk_cg_image.h"
#include "gamebase/texture_pool.h"

namespace VuskGameSDK4th::GameLibrary {

CTalkCgImageNoiseBase::~CTalkCgImageNoiseBase() {
  ClearAnimation();
  Release();
}

void CTalkCgImageNoiseBase::Release() {
  if (m_pTexture != nullptr) {
    if (GameBase::CTexturePool* pool = GetTexturePool()) pool->ReleaseTexture(m_pTexture);
  }
  m_pTexture = nullptr;
  m_Counter = 0;
  m_WindowX = m_WindowY = 0;
  m_Width = m_Height = 0;
}

bool CTalkCgImageNoiseBase::LoadPicture(const std::string& fileName, int width, int height) {
  // Released first, so that the pool gets the previous picture back before m_pTexture is
  // overwritten.
  Release();
  m_Width = width, m_Height = height;
  GameBase::CTexturePool* pool = GetTexturePool();
  m_pTexture = pool != nullptr ? pool->GetTexture(fileName.c_str(), false, CTalkCgImage::kColorKey) : nullptr;
  if (m_pTexture == nullptr) {
    Release();
    return false;
  }
  return true;
}

void CTalkCgImageNoiseBase::Update() {
  if (m_pTexture == nullptr || !m_pTexture->IsValid()) return;
  // With a period of 4 the counter runs 1, 2, 3, 0, so the window stays at (0, 0) until the fourth
  // update.
  if (++m_Counter >= m_Period) m_Counter = 0;
  if (m_Counter != 0) return;
  const SIZE size = m_pTexture->GetSize();
  // y is drawn first.
  m_WindowY = Random(size.cy / 2);
  m_WindowX = Random(size.cx / 2);
}

void CTalkCgImageNoiseBase::Draw() {
  if (!EffectsOn() || m_pTexture == nullptr || !m_pTexture->IsValid()) return;
  const SIZE size = m_pTexture->GetSize();
  const float hw = static_cast<float>(size.cx / 2), hh = static_cast<float>(size.cy / 2);
  const float x = static_cast<float>(m_WindowX), y = static_cast<float>(m_WindowY);
  Base::Math::CMatrix doubled;
  Base::Math::MatrixScaling(&doubled, 2.0f, 2.0f, 0.0f);
  m_pTexture->DrawRectTransform(&doubled, {0.0f, 0.0f, hw, hh}, {x, y, x + hw, y + hh}, 0xFFFFFFFF);
}

}  // namespace VuskGameSDK4th::GameLibrary
