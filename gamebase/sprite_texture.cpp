/*
 * Keeps a destination rectangle, a source rectangle, an alpha and an offset beside the texture,
 * and combines them only when drawing. A successful load shows the whole picture at the origin,
 * fully opaque, so position, rectangles and alpha are to be set after it.
 */
#include "gamebase/sprite_texture.h"

#include <algorithm>

namespace VuskGameSDK4th::GameBase {

using Base::Graphics::Graphics3D::FRect;

bool CSpriteTexture::Load(const char* fileName) {
  // Runs before the checks, so a failed load also drops the previous picture.
  Release();
  if (fileName == nullptr || !m_Texture.Load(fileName, 21, 1, false)) return false;
  // Needs the loaded texture, whose size it reads.
  SetPos(0, 0);
  SetAlpha(255);
  return true;
}

bool CSpriteTexture::LoadImage(const Base::Graphics::Graphics2D::IImageFile* picture) {
  Release();
  if (picture == nullptr || !m_Texture.LoadImage(picture, 21, 1, false)) return false;
  SetPos(0, 0);
  SetAlpha(255);
  return true;
}

// The offset is left alone and carries over to the next picture.
void CSpriteTexture::Release() {
  m_Texture.Release();
  m_Dest = {0, 0, 0, 0};
  m_Source = {0, 0, 0, 0};
  m_Alpha = 0;
}

// Overwrites both rectangles, undoing an earlier SetSourceRect: a 64x32 picture at (10, 20) gets
// destination {10, 20, 74, 52} and source {0, 0, 64, 32}.
void CSpriteTexture::SetPos(int x, int y) {
  const SIZE size = m_Texture.GetSize();
  m_Dest = {x, y, x + size.cx, y + size.cy};
  m_Source = {0, 0, size.cx, size.cy};
}

void CSpriteTexture::SetDestRect(int left, int top, int right, int bottom) { m_Dest = {left, top, right, bottom}; }

void CSpriteTexture::SetSourceRect(int left, int top, int right, int bottom) {
  m_Source = {left, top, right, bottom};
}

int CSpriteTexture::SetAlpha(int alpha) {
  m_Alpha = std::clamp(alpha, 0, 255);
  return m_Alpha;
}

void CSpriteTexture::SetOffset(int x, int y) {
  m_OffsetX = x;
  m_OffsetY = y;
}

void CSpriteTexture::GetSize(int& width, int& height) const {
  const SIZE size = m_Texture.GetSize();
  width = size.cx;
  height = size.cy;
}

void CSpriteTexture::Draw() {
  // The offset shifts only this copy, so GetDestRect stays without it.
  const FRect dst{static_cast<float>(m_Dest.left + m_OffsetX), static_cast<float>(m_Dest.top + m_OffsetY),
                  static_cast<float>(m_Dest.right + m_OffsetX), static_cast<float>(m_Dest.bottom + m_OffsetY)};
  const FRect src{static_cast<float>(m_Source.left), static_cast<float>(m_Source.top),
                  static_cast<float>(m_Source.right), static_cast<float>(m_Source.bottom)};
  // White with the sprite's alpha; the alpha is kept within a byte, so the shift cannot overflow.
  const DWORD color = static_cast<DWORD>(m_Alpha) << 24 | 0xFFFFFFu;
  m_Texture.DrawRect(dst, src, color);
}

}  // namespace VuskGameSDK4th::GameBase
