#pragma once
// CTextSurface: one rendered string as a surface whose colour is the text colour everywhere and whose alpha
// plane is the coverage. The text is drawn by GDI at one, two or four times its size and averaged down, and
// can get a drop shadow or one of seven outlines (modes 1 to 8), whose extent the effect margin reports for
// layout.

#include <string>

#include "graphics/graphics2d/font.h"
#include "graphics/graphics2d/memory_surface.h"

namespace VuskGameSDK4th::Base::Graphics::Graphics2D {

class CTextSurface : public ISurface {
 public:
  /// The font's text colour becomes opaque white.
  CTextSurface();
  ~CTextSurface() override;

  /// Unregisters and frees the pixels; mode, quality, format, access, margins and text are cleared (font,
  /// colours and offsets stay).
  void Release() override;
  bool IsValid() const override { return m_Surface.IsValid(); }
  uint8_t GetCreateOption() const override { return m_Surface.GetCreateOption(); }
  bool HasAlphaPlane() const override { return m_Surface.HasAlphaPlane(); }
  SIZE GetSize() const override { return m_Surface.GetSize(); }
  int32_t GetFormat() const override { return m_Surface.GetFormat(); }
  HBITMAP GetHBitmap() override { return m_Surface.GetHBitmap(); }
  int GetSurfaceType() const override { return kTypeTextSurface; }
  HDC GetDC() override { return m_Surface.GetDC(); }
  void ReleaseDC() override { m_Surface.ReleaseDC(); }
  bool Lock() override { return m_Surface.Lock(); }
  void Unlock() override { m_Surface.Unlock(); }
  uint8_t* GetBits() override { return m_Surface.GetBits(); }
  uint8_t* GetAlphaBits() override { return m_Surface.GetAlphaBits(); }
  int32_t GetPitch() const override { return m_Surface.GetPitch(); }
  int32_t GetAlphaPitch() const override { return m_Surface.GetAlphaPitch(); }
  /// Renders the kept text again with the kept parameters; false when nothing was created.
  bool Restore() override;

  /// Renders `text` (Shift-JIS; '\n' starts a line) with effect mode 0 to 8 at quality 0 to 2 (1x, 2x, 4x
  /// supersampling) into a surface of `format` (with GDI access when asked). False, and released, for an
  /// empty text, a mode or quality outside those ranges, or a surface that cannot be made.
  bool Create(const std::string& text, int mode, int quality, int32_t format, bool gdiAccess);
  void SetColor(uint32_t color) { m_Font.SetColor(color); }
  /// Shadow offset of mode 1.
  void SetOffset(int x, int y) {
    m_OffsetX = x;
    m_OffsetY = y;
  }
  void SetEdgeColor(uint32_t color) { m_EdgeColor = color; }
  void SetEdgeAlpha(int alpha) { m_EdgeAlpha = alpha; }
  uint32_t GetColor() const { return m_Font.GetColor(); }
  POINT GetOffset() const { return {m_OffsetX, m_OffsetY}; }
  uint32_t GetEdgeColor() const { return m_EdgeColor; }
  int GetEdgeAlpha() const { return m_EdgeAlpha; }
  /// How many pixels the effect adds to the plain text, for layout.
  POINT GetEffectMargin() const { return {m_MarginX, m_MarginY}; }

  CFont& GetFont() { return m_Font; }
  const std::string& GetText() const { return m_Text; }

 private:
  bool _CreatePlain(const std::string& text, int quality, int32_t format, bool gdiAccess);
  bool _CreateEffect(const std::string& text, int mode, int quality, int32_t format, bool gdiAccess);

  CFont m_Font;
  std::string m_Text;
  int m_Mode = 0;
  int m_Quality = 0;
  int32_t m_Format = 0;
  bool m_GdiAccess = false;
  uint32_t m_EdgeColor = 0xFF000000;
  int m_EdgeAlpha = 255;
  int m_OffsetX = 2;
  int m_OffsetY = 2;
  int m_MarginX = 0;
  int m_MarginY = 0;
  CSurface m_Surface;
};

}  // namespace VuskGameSDK4th::Base::Graphics::Graphics2D
