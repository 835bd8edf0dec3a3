#include "graphics/graphics2d/text_surface.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "base/auxiliary/debug_print.h"
#include "graphics/graphics2d/dib_section.h"
#include "graphics/blit/pixel/pixel_format.h"
#include "graphics/graphics2d/surface_manager.h"
#include "platform/win_user.h"

namespace VuskGameSDK4th::Base::Graphics::Graphics2D {

namespace {

// Where the effect copies land, and what they add to the plain text's size and to its layout margin.
struct EffectLayout {
  int marginX, marginY;
  int growX, growY;
  POINT edges[4];
  POINT text;
};
// Modes 2 to 8; the shadow of mode 1 follows its offset.
const EffectLayout kOutlines[] = {
    {2, 2, 2, 2, {{0, 1}, {1, 0}, {1, 2}, {2, 1}}, {1, 1}},
    {1, 2, 1, 2, {{-1, 1}, {0, 0}, {0, 2}, {1, 1}}, {0, 1}},
    {1, 2, -1, 2, {{1, 1}, {2, 0}, {2, 2}, {3, 1}}, {2, 1}},
    {2, 1, 2, 1, {{0, 0}, {1, -1}, {1, 1}, {2, 0}}, {1, 0}},
    {2, 1, 2, 1, {{0, 1}, {1, 0}, {1, 2}, {2, 1}}, {1, 1}},
    {0, 2, -1, 2, {{-1, 1}, {0, 0}, {0, 2}, {1, 1}}, {0, 1}},
    {2, 0, 2, 0, {{0, 0}, {1, -1}, {1, 1}, {2, 0}}, {1, 0}},
};

constexpr int32_t kRenderFormat = kFormatR8G8B8;

// No screen is larger than the largest display mode a side, so no text is either; and the canvas a text is
// rendered on, enlarged for quality, holds at most as many pixels as such a screen. A larger text comes only from
// damaged data (a font size of thousands, thousands of lines): rendering it would fill gigabytes, character by
// character, and freeze the game for minutes.
constexpr int64_t kMaxTextSide = ::kMaxDisplayModeSide;
constexpr int64_t kMaxCanvasPixels = kMaxTextSide * kMaxTextSide;

}  // namespace

CTextSurface::CTextSurface() {
  m_Font.SetColor(0xFFFFFFFF);
  // The text is what restores the pixels: only this surface registers, never its inner one.
  m_Surface.SetAutoRestore(false);
}

CTextSurface::~CTextSurface() { Release(); }

void CTextSurface::Release() {
  CSurfaceManager::GetInstance().Remove(this);
  m_Surface.Release();
  m_Mode = m_Quality = 0;
  m_Format = 0;
  m_GdiAccess = false;
  m_MarginX = m_MarginY = 0;
  m_Text.clear();
}

bool CTextSurface::Restore() {
  if (m_Text.empty()) return false;
  const std::string text = m_Text;
  return Create(text, m_Mode, m_Quality, m_Format, m_GdiAccess);
}

bool CTextSurface::Create(const std::string& text, int mode, int quality, int32_t format, bool gdiAccess) {
  Release();
  const bool made = mode == 0 ? _CreatePlain(text, quality, format, gdiAccess)
                              : _CreateEffect(text, mode, quality, format, gdiAccess);
  if (!made) {
    Release();
    return false;
  }
  m_Text = text;
  m_Mode = mode;
  m_Quality = quality;
  m_Format = format;
  m_GdiAccess = gdiAccess;
  if (IsAutoRestore()) CSurfaceManager::GetInstance().Add(this, GetWindow());
  return true;
}

bool CTextSurface::_CreatePlain(const std::string& text, int quality, int32_t format, bool gdiAccess) {
  if (quality < 0 || quality > 2) return false;
  const int k = 1 << quality;
  const SIZE extent = m_Font.GetTextExtent(text);
  const int w = extent.cx, h = extent.cy;
  if (w <= 0 || h <= 0) return false;
  if (w > kMaxTextSide || h > kMaxTextSide || int64_t{k} * k * w * h > kMaxCanvasPixels) {
    // Remade at every frame by whoever shows it: logged once, then counted.
    static Auxiliary::CRepeatedLine repeated;
    repeated.Print("CTextSurface: a text of %d x %d at quality %d is larger than any screen: not drawn", w, h,
                   quality);
    return false;
  }
  CDIBSection canvas;
  if (!canvas.Create(k * w, k * h, false, 0, kRenderFormat, true)) return false;
  if (!m_Surface.Create(w, h, true, 0, format, gdiAccess)) return false;
  m_MarginX = m_MarginY = 0;

  canvas.Fill(0xFF000000);
  HDC dc = canvas.GetDC();
  if (dc == nullptr) return false;
  CFont large(m_Font);
  const SIZE size = m_Font.GetSize();
  // The measured text fits the canvas, but a huge size offset by a negative spacing may still be given.
  const auto scaled = [k](int v) { return static_cast<int>(std::clamp<int64_t>(int64_t{v} * k, INT32_MIN, INT32_MAX)); };
  large.SetSize(scaled(size.cy), scaled(size.cx));
  large.SetLineSpacing(scaled(m_Font.GetLineSpacing()));
  large.SetColor(0xFFFFFFFF);
  large.SetTransparent(true);
  large.TextOut(dc, 0, 0, text);
  canvas.ReleaseDC();
  canvas.Lock();

  if (!m_Surface.Lock()) {
    canvas.Unlock();
    return false;
  }
  // White on black: the blue byte of each rendered pixel is its coverage; a k x k block averages down to
  // one output pixel (truncating).
  const uint8_t* src = canvas.GetBits();
  const int64_t srcPitch = canvas.GetPitch();
  uint8_t* alpha = m_Surface.GetAlphaBits();
  const int64_t alphaPitch = m_Surface.GetAlphaPitch();
  const int shift = 2 * quality;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      int sum = 0;
      for (int by = 0; by < k; ++by) {
        const uint8_t* row = src + (static_cast<int64_t>(y) * k + by) * srcPitch + static_cast<int64_t>(x) * k * 3;
        for (int bx = 0; bx < k; ++bx) sum += row[bx * 3];
      }
      alpha[y * alphaPitch + x] = static_cast<uint8_t>(sum >> shift);
    }
  }
  m_Surface.Unlock();
  canvas.Unlock();
  return m_Surface.FillColor(m_Font.GetColor());
}

bool CTextSurface::_CreateEffect(const std::string& text, int mode, int quality, int32_t format, bool gdiAccess) {
  if (mode < 1 || mode > 8) return false;
  CTextSurface plain;
  plain.SetAutoRestore(false);
  plain.m_Font = m_Font;
  if (!plain.Create(text, 0, quality, format, gdiAccess)) return false;
  const SIZE size = plain.GetSize();

  EffectLayout layout{};
  int edgeCount = 4;
  if (mode == 1) {
    layout.marginX = std::abs(m_OffsetX);
    layout.marginY = std::abs(m_OffsetY);
    layout.growX = layout.marginX;
    layout.growY = layout.marginY;
    layout.edges[0] = {std::max(m_OffsetX, 0), std::max(m_OffsetY, 0)};
    layout.text = {std::max(-m_OffsetX, 0), std::max(-m_OffsetY, 0)};
    edgeCount = 1;
  } else {
    layout = kOutlines[mode - 2];
  }
  m_MarginX = layout.marginX;
  m_MarginY = layout.marginY;
  if (!m_Surface.Create(size.cx + layout.growX, size.cy + layout.growY, true, 0, format, gdiAccess)) return false;
  m_Surface.Fill(0);

  plain.FillColor(m_EdgeColor);
  for (int i = 0; i < edgeCount; ++i) m_Surface.BlendFrom(&plain, layout.edges[i].x, layout.edges[i].y, m_EdgeAlpha);
  plain.FillColor(m_Font.GetColor());
  m_Surface.BlendFrom(&plain, layout.text.x, layout.text.y, 255);
  return true;
}

}  // namespace VuskGameSDK4th::Base::Graphics::Graphics2D
