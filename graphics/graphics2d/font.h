#pragma once
// CFont: the description of a GDI font that every piece of text is drawn with. No GDI font is kept: each
// measurement and each drawing makes the font from the description and deletes it again, so a description
// is a plain value that can be copied, compared and changed at any time.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win_gdi_text.h"

namespace VuskGameSDK4th::Base::Graphics::Graphics2D {

class CFont {
 public:
  /// Face type 0, 12 pixels high, anti-aliased, black text on an opaque white background. The first font
  /// made switches font smoothing on for the life of the process (CFontInitializer).
  CFont();
  CFont(const CFont& other) = default;
  CFont& operator=(const CFont& other) = default;
  virtual ~CFont() = default;

  void SetSize(int height, int width);
  /// (width, height).
  SIZE GetSize() const { return {m_Width, m_Height}; }
  /// Extra pixels between lines.
  void SetLineSpacing(int spacing) { m_LineSpacing = spacing; }
  int GetLineSpacing() const { return m_LineSpacing; }
  /// Text colour, A8R8G8B8 (the alpha is not used by GDI).
  void SetColor(uint32_t color) { m_TextColor = color; }
  uint32_t GetColor() const { return m_TextColor; }
  void SetTransparent(bool transparent) { m_Transparent = transparent; }
  bool IsTransparent() const { return m_Transparent; }
  /// 0 "ＭＳ ゴシック", 1 "ＭＳ Ｐゴシック", 2 "ＭＳ 明朝", 3 "ＭＳ Ｐ明朝"; any other type keeps the face.
  void SetFontType(int type);
  void SetFaceName(const std::string& faceName) { m_FaceName = faceName; }
  const std::string& GetFaceName() const { return m_FaceName; }

  /// 0 x 0 for an empty text; else the widest line's width by the number of lines times (the cell height of
  /// a blank + the line spacing). Carriage returns are ignored; lines end at '\n' (never the second byte of
  /// a Shift-JIS character). 0 x 0 as well when the font cannot be made.
  SIZE GetTextExtent(const std::string& text) const;
  /// Draws every non-empty line at (x, y), y growing by height + line spacing a line; the context's font,
  /// colours and background mode are put back afterwards. True at once for an empty text; false when the
  /// font cannot be made.
  bool TextOut(HDC dc, int x, int y, const std::string& text) const;

  /// Face name and every field equal.
  bool IsEqual(const CFont& other) const;

 private:
  HFONT _Create() const;

  std::string m_FaceName;
  int m_Width = 0;
  int m_Height = 12;
  int m_Weight = 0;
  int m_Escapement = 0;
  bool m_Italic = false;
  bool m_Underline = false;
  bool m_StrikeOut = false;
  int m_Quality = ANTIALIASED_QUALITY;
  int m_LineSpacing = 0;
  uint32_t m_TextColor = 0xFF000000;
  uint32_t m_BackColor = 0xFFFFFFFF;
  bool m_Transparent = false;
};

/// The lines of a text as the fonts see them: carriage returns removed, split at every '\n' that is not the
/// second byte of a Shift-JIS character.
std::vector<std::string> SplitTextLines(const std::string& text);

}  // namespace VuskGameSDK4th::Base::Graphics::Graphics2D
