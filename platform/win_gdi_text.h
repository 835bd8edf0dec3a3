#pragma once
// GDI text: fonts made by CreateFontA, measured by GetTextExtentPoint32A and drawn by TextOutA into the DIB
// section selected into a memory context, with the text colour, background colour and background mode of
// the context. Text bytes are Shift-JIS as code page 932 decodes them (the engine asks for
// SHIFTJIS_CHARSET); faces come from FreeType through fontconfig, the Windows Japanese face names standing
// for the IPA fonts:
//   "ＭＳ ゴシック" -> IPAGothic    "ＭＳ Ｐゴシック" -> IPAPGothic   (package fonts-ipafont-gothic)
//   "ＭＳ 明朝"     -> IPAMincho    "ＭＳ Ｐ明朝"     -> IPAPMincho   (package fonts-ipafont-mincho)
// Any other face name is asked of fontconfig as it stands. Every call may come from any thread.

#include "platform/win_gdi_dib.h"

struct HFONT__; using HFONT = HFONT__*;

using COLORREF = DWORD;  // 0x00BBGGRR
constexpr COLORREF RGB(BYTE r, BYTE g, BYTE b) { return r | (g << 8) | (static_cast<DWORD>(b) << 16); }
constexpr COLORREF CLR_INVALID = 0xFFFFFFFF;

constexpr DWORD SHIFTJIS_CHARSET = 128;
constexpr DWORD OUT_DEFAULT_PRECIS = 0;
constexpr DWORD CLIP_DEFAULT_PRECIS = 0;
constexpr DWORD DEFAULT_QUALITY = 0;
constexpr DWORD NONANTIALIASED_QUALITY = 3;
constexpr DWORD ANTIALIASED_QUALITY = 4;

/// A font of the given cell height (height > 0: ascent plus descent in pixels; height < 0: the character
/// height, the em; 0: 12 pixels), average character width (0: the face's own aspect), weight and flags.
/// Glyphs are drawn with grey-level anti-aliasing except for NONANTIALIASED_QUALITY (and DEFAULT_QUALITY
/// while font smoothing is off). Escapement, orientation, weight, italic, underline and strike-out are
/// kept but not drawn: the engine never asks for them. Null when the face is not installed (see
/// MissingFontPackage); delete it with DeleteObject.
HFONT CreateFontA(int height, int width, int escapement, int orientation, int weight, DWORD italic, DWORD underline,
                  DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision, DWORD quality,
                  DWORD pitchAndFamily, LPCSTR faceName);

/// Width of `count` bytes of text (the sum of the glyphs' whole-pixel advances) and the font's cell height,
/// with the font selected into the context (a context without one measures with the default font: the
/// 12-pixel "ＭＳ ゴシック"). FALSE for a null context, text or size, or a negative count.
BOOL GetTextExtentPoint32A(HDC dc, LPCSTR text, int count, SIZE* size);
/// Draws the text with its cell's top-left corner at (x, y) into the bitmap selected into a memory context
/// (24 or 32 bits a pixel; other contexts draw nowhere and succeed). Coverage blends the text colour over the
/// pixels; with OPAQUE the cell box is first filled with the background colour. The fourth byte of a 32-bit
/// pixel is left as it was.
BOOL TextOutA(HDC dc, int x, int y, LPCSTR text, int count);

constexpr int TRANSPARENT = 1;
constexpr int OPAQUE = 2;
/// Each returns the previous value (CLR_INVALID or 0 for a null context). New contexts start with black text
/// on a white, opaque background.
COLORREF SetTextColor(HDC dc, COLORREF color);
COLORREF SetBkColor(HDC dc, COLORREF color);
int SetBkMode(HDC dc, int mode);
COLORREF GetTextColor(HDC dc);
COLORREF GetBkColor(HDC dc);
int GetBkMode(HDC dc);

// Font smoothing, as SystemParametersInfoA reads and sets it (pvParam of the get is a BOOL*). The setting
// only lives in this process; it decides how DEFAULT_QUALITY fonts are drawn. On at start.
constexpr UINT SPI_GETFONTSMOOTHING = 0x004A;
constexpr UINT SPI_SETFONTSMOOTHING = 0x004B;
BOOL SystemParametersInfoA(UINT action, UINT param, void* pvParam, UINT winIni);

namespace platform {

/// The Debian package that installs `faceName` (a Shift-JIS face name) when fontconfig cannot find it, else
/// null: what the program names before it stops without its fonts.
const char* MissingFontPackage(LPCSTR faceName);

}  // namespace platform
