#pragma once
// The part of GDI the window frame needs: a window's device context, stock objects, a pattern fill and the
// display's figures. Drawing itself goes through Direct3D; these only answer and fill nothing on screen
// (the next presented frame covers the window).

#include "platform/win_user.h"

/// A context for the window's client area (null window: the screen); release it with ReleaseDC.
HDC GetDC(HWND hwnd);
int ReleaseDC(HWND hwnd, HDC dc);

constexpr int WHITE_BRUSH = 0;
constexpr int BLACK_BRUSH = 4;
constexpr int NULL_BRUSH = 5;
/// Process-wide objects that are never deleted.
HGDIOBJ GetStockObject(int index);
/// Returns the previously selected object of that kind.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);

constexpr DWORD PATCOPY = 0x00F00021;
constexpr DWORD BLACKNESS = 0x00000042;
/// Accepted for a valid context and left to the next presented frame; FALSE for a null context.
BOOL PatBlt(HDC dc, int x, int y, int width, int height, DWORD rop);

constexpr int HORZRES = 8;
constexpr int VERTRES = 10;
constexpr int BITSPIXEL = 12;
constexpr int VREFRESH = 116;
/// BITSPIXEL: the changed display mode's depth while one is set, else the profile's desktop depth;
/// VREFRESH: the profile's refresh rate; HORZRES / VERTRES: GetSystemMetrics' screen size.
int GetDeviceCaps(HDC dc, int index);
