#include "graphics/graphics3d/texture_text.h"

#include "graphics/blit/pixel/pixel_format.h"
#include "graphics/graphics2d/text_surface.h"

namespace VuskGameSDK4th::Base::Graphics::Graphics3D {

CTextureText::CTextureText() {
  m_Font.SetColor(0xFFFFFFFF);
  m_Inner.SetAutoRestore(false);
}

CTextureText::~CTextureText() { Release(); }

void CTextureText::Release() {
  _UnregisterRestore();
  m_Inner.Release();
  m_Text.clear();
  m_MarginX = m_MarginY = 0;
  m_ReleasedByOwner = m_ReleasedByRegistry = false;
}

bool CTextureText::Create(const std::string& text, int mode, int quality, D3DFORMAT format, D3DPOOL pool) {
  const std::string kept = text;  // `text` may be this texture's own, which Release clears
  Release();
  m_Inner.SetAutoRestore(false);
  Graphics2D::CTextSurface surface;
  surface.SetAutoRestore(false);
  surface.GetFont() = m_Font;
  surface.SetOffset(m_OffsetX, m_OffsetY);
  surface.SetEdgeAlpha(m_EdgeAlpha);
  surface.SetEdgeColor(m_EdgeColor);
  if (!surface.Create(kept, mode, quality, Graphics2D::kFormatX8R8G8B8, false)) {
    Release();
    return false;
  }
  const SIZE size = surface.GetSize();
  if (!m_Inner.Create(size.cx, size.cy, format, pool, false) ||
      !m_Inner.CopyFromSurface(&surface, 0, 0, 0, 0, size.cx, size.cy)) {
    Release();
    return false;
  }
  m_Text = kept;
  m_Mode = mode;
  m_Quality = quality;
  m_Format = format;
  m_Pool = pool;
  const POINT margin = surface.GetEffectMargin();
  m_MarginX = margin.x;
  m_MarginY = margin.y;
  m_Made = Look{m_Font, m_EdgeColor, m_OffsetX, m_OffsetY, m_EdgeAlpha};
  m_Inner.NoteMade();
  _RegisterRestore();
  return true;
}

bool CTextureText::_LooksAsMade() const {
  return m_Font.IsEqual(m_Made.font) && m_EdgeColor == m_Made.edgeColor && m_OffsetX == m_Made.offsetX &&
         m_OffsetY == m_Made.offsetY && m_EdgeAlpha == m_Made.edgeAlpha;
}

void CTextureText::_Recreate() {
  const std::string text = m_Text;
  Create(text, m_Mode, m_Quality, m_Format, m_Pool);
}

void CTextureText::Unload() {
  if (!IsValid()) return;
  m_ReleasedByOwner = true;
  m_Inner.Release();
}

void CTextureText::Reload() {
  if (!m_ReleasedByOwner) return;
  m_ReleasedByOwner = false;
  _Recreate();
}

void CTextureText::ReleaseResource() {
  if (m_ReleasedByOwner || !IsValid()) return;
  m_ReleasedByRegistry = true;
  // The rendered tiles survive the reset in their pool (when nothing wrote them), sparing the rendering.
  m_Inner.ReleaseKeepingTiles();
}

void CTextureText::RestoreResource() {
  if (!m_ReleasedByRegistry || m_ReleasedByOwner) return;
  if (_LooksAsMade() && m_Inner.TakeBackKeptTiles()) {
    m_ReleasedByRegistry = false;
    return;
  }
  m_Inner.Release();
  _Recreate();
}

}  // namespace VuskGameSDK4th::Base::Graphics::Graphics3D
