/*
 * Turns a string into a picture: the text is drawn into a temporary texture and its pixels are
 * copied into the inner image layer. Load stores the text settings and creates that picture, and
 * Restore draws again from the stored settings into the picture already there.
 */
#include "adventure/talk_cg_image_text.h"

#include "graphics/graphics3d/texture_text.h"

namespace VuskGameSDK4th::GameLibrary {

namespace g3d = Base::Graphics::Graphics3D;

namespace {

// Text is always rendered at the best quality into 32-bit managed textures.
constexpr int kQuality = 2;

}  // namespace

CTalkCgImageText::~CTalkCgImageText() {
  ClearAnimation();
  Release();
  m_Text.clear();
}

bool CTalkCgImageText::_Render(bool create) {
  g3d::CTextureText rendered;
  rendered.SetColor(m_Color);
  rendered.SetEdgeColor(m_EdgeColor);
  rendered.GetFont().SetFontType(m_FontType);
  rendered.GetFont().SetSize(m_FontHeight, m_FontWidth);
  if (!rendered.Create(m_Text, m_Mode, kQuality, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED)) return false;
  const SIZE size = rendered.GetSize();
  // A restore skips this and reuses the existing picture.
  if (create && !m_Inner.Create(size.cx, size.cy)) return false;
  ITexture* texture = m_Inner.GetTexture();
  return texture != nullptr && texture->CopyFromTexture(&rendered, 0, 0, 0, 0, size.cx, size.cy);
}

bool CTalkCgImageText::Load(const std::string& text, uint32_t color, uint32_t edgeColor, int mode, int fontType,
                            int width, int height) {
  Release();
  // Handed over before rendering, which creates the inner picture.
  m_Inner.SetConfig(GetConfig());
  m_Inner.SetOwner(GetOwner());
  m_Text = text;
  m_Color = color, m_EdgeColor = edgeColor;
  m_Mode = mode, m_FontType = fontType, m_FontWidth = width, m_FontHeight = height;
  if (!_Render(true)) {
    // A failed render leaves no half-made picture behind.
    Release();
    return false;
  }
  return true;
}

void CTalkCgImageText::Restore() {
  if (m_Inner.IsLoaded()) _Render(false);
}

}  // namespace VuskGameSDK4th::GameLibrary
