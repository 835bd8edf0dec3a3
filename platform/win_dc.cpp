#include "platform/win_dc.h"

#include "platform/gdi_dib_internal.h"
#include "platform/gdi_text_internal.h"
#include "platform/profile.h"
#include "platform/user_internal.h"

namespace {

struct StockObject {
  int index;
};
StockObject g_stock[] = {{0}, {1}, {2}, {3}, {4}, {5}};

// A context is a small record naming its window; the screen's has a null window.
struct DeviceContext {
  HWND hwnd;
  HGDIOBJ brush;
};

}  // namespace

HDC GetDC(HWND hwnd) {
  if (hwnd && !IsWindow(hwnd)) return nullptr;
  return reinterpret_cast<HDC>(new DeviceContext{hwnd, GetStockObject(WHITE_BRUSH)});
}

int ReleaseDC(HWND hwnd, HDC dc) {
  if (!dc) return 0;
  platform::gdi::ForgetTextState(dc);
  delete reinterpret_cast<DeviceContext*>(dc);
  return 1;
}

HGDIOBJ GetStockObject(int index) {
  if (index < 0 || index >= static_cast<int>(sizeof g_stock / sizeof g_stock[0])) return nullptr;
  return reinterpret_cast<HGDIOBJ>(&g_stock[index]);
}

HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
  if (!dc || !object) return nullptr;
  HGDIOBJ selected = nullptr;
  if (platform::gdi::SelectFontIntoDC(dc, object, &selected)) return selected;
  if (platform::gdi::SelectIntoMemoryDC(dc, object, &selected)) return selected;
  auto* context = reinterpret_cast<DeviceContext*>(dc);
  HGDIOBJ previous = context->brush;
  context->brush = object;
  return previous;
}

BOOL PatBlt(HDC dc, int x, int y, int width, int height, DWORD rop) { return dc ? TRUE : FALSE; }

int GetDeviceCaps(HDC dc, int index) {
  int width = 0, height = 0, bits = 0;
  const bool changed = platform::user::GetChangedMode(width, height, bits);
  switch (index) {
    case BITSPIXEL: return changed ? bits : static_cast<int>(platform::GetProfile().desktopBits);
    case VREFRESH: return static_cast<int>(platform::GetProfile().refreshHz);
    case HORZRES: return GetSystemMetrics(SM_CXSCREEN);
    case VERTRES: return GetSystemMetrics(SM_CYSCREEN);
    default: return 0;
  }
}
