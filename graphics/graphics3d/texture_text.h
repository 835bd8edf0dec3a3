#pragma once
// CTextureText: a texture showing one rendered string. The text is rendered by a CTextSurface and copied,
// colour and coverage alpha, into a tiled texture that every ITexture draw goes through. Two sides can take
// its device memory away and give it back: its owner (Unload / Reload, for example while its task is
// suspended) and the restore registry around a device reset; each side restores only what it released, and
// the text is rendered again from the kept string, so an owner never has to redraw it.

#include <string>

#include "graphics/graphics2d/font.h"
#include "graphics/graphics3d/texture.h"
#include "graphics/graphics3d/texture_multi.h"

namespace VuskGameSDK4th::Base::Graphics::Graphics3D {

class CTextureText : public ITexture {
 public:
  /// The font's text colour becomes opaque white.
  CTextureText();
  ~CTextureText() override;

  /// Unregisters and frees the texture; text and effect margin are cleared (font, colours, offset and edge
  /// alpha stay).
  void Release() override;
  bool IsValid() const override { return m_Inner.IsValid(); }
  D3DFORMAT GetFormat() const override { return m_Inner.GetFormat(); }
  D3DPOOL GetPool() const override { return m_Inner.GetPool(); }
  SIZE GetTileCount() const override { return m_Inner.GetTileCount(); }
  SIZE GetTileSize(int column, int row) const override { return m_Inner.GetTileSize(column, row); }
  SIZE GetSize() const override { return m_Inner.GetSize(); }
  SIZE GetTileTextureSize(int column, int row) const override { return m_Inner.GetTileTextureSize(column, row); }
  SIZE GetTextureSize() const override { return m_Inner.GetTextureSize(); }
  CD3DTexture* GetTile(int column, int row) const override { return m_Inner.GetTile(column, row); }
  /// The owner's side: frees the device memory of a valid texture and remembers that the owner did.
  void Unload() override;
  /// Renders the text again when the owner had unloaded it.
  void Reload() override;

  /// The registry's side, around a device reset: nothing while the owner has the texture unloaded.
  void ReleaseResource() override;
  void RestoreResource() override;
  void FinalizeResource() override { Release(); }

  /// Renders `text` with effect mode 0 to 8 and quality 0 to 2 (see CTextSurface) into a texture of
  /// `format` in `pool`. False, and released, when the text cannot be rendered or the texture not made.
  bool Create(const std::string& text, int mode, int quality, D3DFORMAT format, D3DPOOL pool);
  void SetColor(uint32_t color) { m_Font.SetColor(color); }
  void SetOffset(int x, int y) {
    m_OffsetX = x;
    m_OffsetY = y;
  }
  void SetEdgeColor(uint32_t color) { m_EdgeColor = color; }
  /// Strength of the shadow or outline, 0 to 255.
  void SetAlpha(int alpha) { m_EdgeAlpha = alpha; }
  uint32_t GetColor() const { return m_Font.GetColor(); }
  POINT GetOffset() const { return {m_OffsetX, m_OffsetY}; }
  uint32_t GetEdgeColor() const { return m_EdgeColor; }
  int GetAlpha() const { return m_EdgeAlpha; }
  POINT GetEffectMargin() const { return {m_MarginX, m_MarginY}; }

  Graphics2D::CFont& GetFont() { return m_Font; }
  const Graphics2D::CFont& GetFont() const { return m_Font; }
  const std::string& GetText() const { return m_Text; }
  int GetMode() const { return m_Mode; }
  int GetQuality() const { return m_Quality; }

 private:
  void _Recreate();

  CTextureMulti m_Inner;
  std::string m_Text;
  Graphics2D::CFont m_Font;
  int m_Mode = 0;
  int m_Quality = 0;
  uint32_t m_EdgeColor = 0xFF000000;
  int m_OffsetX = 2;
  int m_OffsetY = 2;
  int m_EdgeAlpha = 255;
  int m_MarginX = 0;
  int m_MarginY = 0;
  bool m_ReleasedByOwner = false;
  bool m_ReleasedByRegistry = false;
  D3DFORMAT m_Format = 0;
  D3DPOOL m_Pool = 0;
  // What the text was rendered with: a restore that keeps the rendered tiles must show what rendering
  // again would, so any of these changed since sends it back to rendering.
  struct Look {
    Graphics2D::CFont font;
    uint32_t edgeColor = 0;
    int offsetX = 0, offsetY = 0, edgeAlpha = 0;
  };
  Look m_Made;
  bool _LooksAsMade() const;
};

}  // namespace VuskGameSDK4th::Base::Graphics::Graphics3D
