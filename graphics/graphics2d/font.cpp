#include "graphics/graphics2d/font.h"

#include <algorithm>
#include <cstdint>

#include "base/auxiliary/string_functions.h"
#include "graphics/graphics2d/font_initializer.h"
#include "platform/win_dc.h"

namespace VuskGameSDK4th::Base::Graphics::Graphics2D {

namespace {

const char* const kFaceNames[] = {"ＭＳ ゴシック", "ＭＳ Ｐゴシック", "ＭＳ 明朝", "ＭＳ Ｐ明朝"};

COLORREF ToColorRef(uint32_t argb) {
  return RGB(static_cast<BYTE>(argb >> 16), static_cast<BYTE>(argb >> 8), static_cast<BYTE>(argb));
}

}  // namespace

std::vector<std::string> SplitTextLines(const std::string& text) {
  const std::string plain = Auxiliary::RemoveCarriageReturns(text);
  std::vector<std::string> lines;
  std::string line;
  for (size_t i = 0; i < plain.size(); ++i) {
    const char c = plain[i];
    if (Auxiliary::IsSJISLeadByte(static_cast<unsigned char>(c)) && i + 1 < plain.size()) {
      line += c;
      line += plain[++i];
    } else if (c == '\n') {
      lines.push_back(line);
      line.clear();
    } else {
      line += c;
    }
  }
  lines.push_back(line);
  return lines;
}

CFont::CFont() {
  CFontInitializer::GetInstance();
  SetFontType(0);
}

void CFont::SetSize(int height, int width) {
  m_Height = height;
  m_Width = width;
}

void CFont::SetFontType(int type) {
  if (type >= 0 && type < static_cast<int>(std::size(kFaceNames))) m_FaceName = kFaceNames[type];
}

HFONT CFont::_Create() const {
  return CreateFontA(m_Height, m_Width, m_Escapement, m_Escapement, m_Weight, m_Italic, m_Underline, m_StrikeOut,
                     SHIFTJIS_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, static_cast<DWORD>(m_Quality), 0,
                     m_FaceName.c_str());
}

SIZE CFont::GetTextExtent(const std::string& text) const {
  if (text.empty()) return {0, 0};
  HFONT font = _Create();
  if (font == nullptr) return {0, 0};
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(font));
  SIZE blank{0, 0};
  GetTextExtentPoint32A(dc, " ", 1, &blank);
  const std::vector<std::string> lines = SplitTextLines(text);
  LONG width = 0;
  for (const std::string& line : lines) {
    SIZE size{0, 0};
    GetTextExtentPoint32A(dc, line.data(), static_cast<int>(line.size()), &size);
    width = std::max(width, size.cx);
  }
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  DeleteObject(reinterpret_cast<HGDIOBJ>(font));
  // The line spacing comes from data and may be anything: the height is held to what a LONG holds.
  const int64_t height = static_cast<int64_t>(lines.size()) * (int64_t{blank.cy} + m_LineSpacing);
  return {width, static_cast<LONG>(std::clamp<int64_t>(height, INT32_MIN, INT32_MAX))};
}

bool CFont::TextOut(HDC dc, int x, int y, const std::string& text) const {
  if (text.empty()) return true;
  HFONT font = _Create();
  if (font == nullptr) return false;
  HGDIOBJ oldFont = SelectObject(dc, reinterpret_cast<HGDIOBJ>(font));
  const COLORREF oldText = SetTextColor(dc, ToColorRef(m_TextColor));
  const COLORREF oldBack = SetBkColor(dc, ToColorRef(m_BackColor));
  const int oldMode = SetBkMode(dc, m_Transparent ? TRANSPARENT : OPAQUE);
  for (const std::string& line : SplitTextLines(text)) {
    if (!line.empty()) TextOutA(dc, x, y, line.data(), static_cast<int>(line.size()));
    y += m_Height + m_LineSpacing;
  }
  SetTextColor(dc, oldText);
  SetBkColor(dc, oldBack);
  SetBkMode(dc, oldMode);
  SelectObject(dc, oldFont);
  DeleteObject(reinterpret_cast<HGDIOBJ>(font));
  return true;
}

bool CFont::IsEqual(const CFont& other) const {
  return m_FaceName == other.m_FaceName && m_Width == other.m_Width && m_Height == other.m_Height &&
         m_Weight == other.m_Weight && m_Escapement == other.m_Escapement && m_Italic == other.m_Italic &&
         m_Underline == other.m_Underline && m_StrikeOut == other.m_StrikeOut && m_Quality == other.m_Quality &&
         m_LineSpacing == other.m_LineSpacing && m_TextColor == other.m_TextColor &&
         m_BackColor == other.m_BackColor && m_Transparent == other.m_Transparent;
}

}  // namespace VuskGameSDK4th::Base::Graphics::Graphics2D
