#pragma once
// The part of GDI the memory surfaces need: DIB sections (bitmaps whose pixels the engine addresses directly),
// memory device contexts that draw into them, and the copy of a packed bitmap to a context. There is no
// screen here: a DIB section is a block of memory with its header, and a context only remembers which
// bitmap it has selected, which is what the text renderer draws into.

#include "platform/win_types.h"

// Opaque GDI handles; null means none. A bitmap is also a GDI object (selectable into a context).
struct HDC__; using HDC = HDC__*;
struct HGDIOBJ__; using HGDIOBJ = HGDIOBJ__*;
struct HBITMAP__; using HBITMAP = HBITMAP__*;

// The 40-byte header in front of every packed bitmap (width, height negative for top-down rows, bit count).
#pragma pack(push, 2)
struct BITMAPINFOHEADER {
  DWORD biSize;
  LONG biWidth;
  LONG biHeight;
  WORD biPlanes;
  WORD biBitCount;
  DWORD biCompression;
  DWORD biSizeImage;
  LONG biXPelsPerMeter;
  LONG biYPelsPerMeter;
  DWORD biClrUsed;
  DWORD biClrImportant;
};
#pragma pack(pop)
static_assert(sizeof(BITMAPINFOHEADER) == 40, "BITMAPINFOHEADER is 40 bytes on disk and in memory");

struct RGBQUAD {
  BYTE rgbBlue;
  BYTE rgbGreen;
  BYTE rgbRed;
  BYTE rgbReserved;
};

// The header followed by the colour table; with BI_BITFIELDS the first three entries are the red, green and
// blue masks, which is how the surfaces describe their 16- and 32-bit layouts.
struct BITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
  RGBQUAD bmiColors[3];
};

constexpr DWORD BI_RGB = 0;
constexpr DWORD BI_BITFIELDS = 3;
constexpr UINT DIB_RGB_COLORS = 0;

/// The largest side of a bitmap the stand-ins make in memory: a DIB section or an off-screen DirectDraw
/// surface. Anything larger is refused as Windows refuses it, not allocated.
inline constexpr LONG kMaxBitmapSide = 32768;

/// A bitmap of the header's size whose pixels are returned in *bits (rows of the header's bit count, pitch
/// rounded up to 4 bytes, first row the top one when biHeight is negative). Null, with *bits null, for a
/// bit count other than 8, 16, 24 or 32, a width or height of 0, or a size beyond kMaxBitmapSide a side.
HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section, DWORD offset);
/// Frees a bitmap (its pixels go with it). FALSE for null or for a bitmap still selected into a context.
BOOL DeleteObject(HGDIOBJ object);
/// GDI draws synchronously here, so there is nothing to flush; kept because the surfaces call it before
/// touching pixels GDI may have drawn.
BOOL GdiFlush();
/// A memory context that draws into whatever bitmap is selected into it (initially none).
HDC CreateCompatibleDC(HDC dc);
BOOL DeleteDC(HDC dc);
/// Selects a bitmap into a memory context; returns the previously selected one (null when there was none,
/// and null for a null context or object).
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
/// The bitmap selected into a memory context, or null; what the text renderer writes into.
HBITMAP GetSelectedBitmap(HDC dc);
/// The pixels and header of a DIB section (false for anything else).
bool GetDIBSectionBits(HBITMAP bitmap, void** bits, BITMAPINFOHEADER* header);

/// Copies scan lines of a packed bitmap (bottom-up when biHeight is positive) into the bitmap selected into a
/// memory context. Returns the number of lines copied; 0 when nothing could be copied.
int SetDIBitsToDevice(HDC dc, int x, int y, DWORD width, DWORD height, int srcX, int srcY, UINT startScan,
                      UINT scanLines, const void* bits, const BITMAPINFO* info, UINT usage);
