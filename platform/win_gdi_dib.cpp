#include "platform/win_gdi_dib.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <unordered_set>

#include "platform/gdi_dib_internal.h"
#include "platform/gdi_text_internal.h"

namespace {

struct DibSection {
  BITMAPINFOHEADER header;
  uint8_t* bits;
  int32_t pitch;
  int selectedCount;
};

struct MemoryDC {
  DibSection* bitmap;
};

// Handles are checked against these sets so that a stale or foreign handle is refused, never followed.
std::mutex g_mutex;
std::unordered_set<DibSection*>& Bitmaps() {
  static auto* set = new std::unordered_set<DibSection*>;
  return *set;
}
std::unordered_set<MemoryDC*>& Contexts() {
  static auto* set = new std::unordered_set<MemoryDC*>;
  return *set;
}

DibSection* FindBitmap(const void* handle) {
  auto* b = static_cast<DibSection*>(const_cast<void*>(handle));
  return Bitmaps().count(b) != 0 ? b : nullptr;
}

MemoryDC* FindContext(HDC dc) {
  auto* c = reinterpret_cast<MemoryDC*>(dc);
  return Contexts().count(c) != 0 ? c : nullptr;
}

}  // namespace

HBITMAP CreateDIBSection(HDC, const BITMAPINFO* info, UINT, void** bits, HANDLE, DWORD) {
  if (bits != nullptr) *bits = nullptr;
  if (info == nullptr || bits == nullptr) return nullptr;
  const BITMAPINFOHEADER& h = info->bmiHeader;
  const int64_t width = h.biWidth;
  const int64_t height = h.biHeight < 0 ? -static_cast<int64_t>(h.biHeight) : h.biHeight;
  if (width <= 0 || height <= 0 || width > kMaxBitmapSide || height > kMaxBitmapSide) return nullptr;
  if (h.biBitCount != 8 && h.biBitCount != 16 && h.biBitCount != 24 && h.biBitCount != 32) return nullptr;
  const int64_t pitch = (width * h.biBitCount / 8 + 3) & ~int64_t{3};
  auto* section = new (std::nothrow) DibSection{h, nullptr, static_cast<int32_t>(pitch), 0};
  if (section == nullptr) return nullptr;
  section->bits = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(pitch * height), 1));
  if (section->bits == nullptr) {
    delete section;
    return nullptr;
  }
  std::lock_guard<std::mutex> lock(g_mutex);
  Bitmaps().insert(section);
  *bits = section->bits;
  return reinterpret_cast<HBITMAP>(section);
}

BOOL DeleteObject(HGDIOBJ object) {
  if (platform::gdi::DeleteFontObject(object)) return TRUE;
  std::lock_guard<std::mutex> lock(g_mutex);
  DibSection* section = FindBitmap(object);
  if (section == nullptr || section->selectedCount != 0) return FALSE;
  Bitmaps().erase(section);
  std::free(section->bits);
  delete section;
  return TRUE;
}

namespace platform {

// The tests' count, declared for them in platform/testing/gdi_dib_hooks.h.
size_t LiveDibSectionCount() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return Bitmaps().size();
}

}  // namespace platform

BOOL GdiFlush() { return TRUE; }

HDC CreateCompatibleDC(HDC) {
  auto* context = new (std::nothrow) MemoryDC{nullptr};
  if (context == nullptr) return nullptr;
  std::lock_guard<std::mutex> lock(g_mutex);
  Contexts().insert(context);
  return reinterpret_cast<HDC>(context);
}

BOOL DeleteDC(HDC dc) {
  std::lock_guard<std::mutex> lock(g_mutex);
  MemoryDC* context = FindContext(dc);
  if (context == nullptr) return FALSE;
  platform::gdi::ForgetTextState(dc);
  if (context->bitmap != nullptr) --context->bitmap->selectedCount;
  Contexts().erase(context);
  delete context;
  return TRUE;
}

bool platform::gdi::SelectIntoMemoryDC(HDC dc, HGDIOBJ object, HGDIOBJ* previous) {
  std::lock_guard<std::mutex> lock(g_mutex);
  MemoryDC* context = FindContext(dc);
  if (context == nullptr) return false;
  *previous = nullptr;
  DibSection* section = FindBitmap(object);
  if (section == nullptr) return true;  // only bitmaps are selected into a memory context here
  DibSection* old = context->bitmap;
  if (old != nullptr) --old->selectedCount;
  context->bitmap = section;
  ++section->selectedCount;
  *previous = reinterpret_cast<HGDIOBJ>(old);
  return true;
}

HBITMAP GetSelectedBitmap(HDC dc) {
  std::lock_guard<std::mutex> lock(g_mutex);
  MemoryDC* context = FindContext(dc);
  return context == nullptr ? nullptr : reinterpret_cast<HBITMAP>(context->bitmap);
}

bool GetDIBSectionBits(HBITMAP bitmap, void** bits, BITMAPINFOHEADER* header) {
  std::lock_guard<std::mutex> lock(g_mutex);
  DibSection* section = FindBitmap(bitmap);
  if (section == nullptr) return false;
  if (bits != nullptr) *bits = section->bits;
  if (header != nullptr) *header = section->header;
  return true;
}

int SetDIBitsToDevice(HDC dc, int x, int y, DWORD width, DWORD height, int srcX, int srcY, UINT startScan,
                      UINT scanLines, const void* bits, const BITMAPINFO* info, UINT) {
  if (bits == nullptr || info == nullptr) return 0;
  std::lock_guard<std::mutex> lock(g_mutex);
  MemoryDC* context = FindContext(dc);
  if (context == nullptr || context->bitmap == nullptr) return 0;
  const BITMAPINFOHEADER& sh = info->bmiHeader;
  const DibSection& d = *context->bitmap;
  const int sb = sh.biBitCount / 8;
  const int db = d.header.biBitCount / 8;
  if ((sb != 3 && sb != 4) || (db != 3 && db != 4) || sh.biWidth <= 0) return 0;
  const int64_t sw = sh.biWidth;
  const int64_t shh = sh.biHeight < 0 ? -static_cast<int64_t>(sh.biHeight) : sh.biHeight;
  const int64_t spitch = (sw * sb + 3) & ~int64_t{3};
  const int64_t dw = d.header.biWidth;
  const int64_t dh = d.header.biHeight < 0 ? -static_cast<int64_t>(d.header.biHeight) : d.header.biHeight;
  const bool srcBottomUp = sh.biHeight > 0;
  const bool dstBottomUp = d.header.biHeight > 0;
  const int64_t lines = std::min<int64_t>(scanLines, shh);
  int copied = 0;
  // srcY counts rows from the bottom of a bottom-up source, as GDI does.
  for (int64_t row = 0; row < static_cast<int64_t>(height); ++row) {
    const int64_t srcRowFromBottom = srcY + static_cast<int64_t>(height) - 1 - row;
    const int64_t stored = srcBottomUp ? srcRowFromBottom - startScan : shh - 1 - srcRowFromBottom;
    if (stored < 0 || stored >= lines) continue;
    const int64_t dy = y + row;
    if (dy < 0 || dy >= dh) continue;
    const uint8_t* s = static_cast<const uint8_t*>(bits) + stored * spitch;
    uint8_t* drow = d.bits + (dstBottomUp ? dh - 1 - dy : dy) * d.pitch;
    for (int64_t col = 0; col < static_cast<int64_t>(width); ++col) {
      const int64_t sx = srcX + col;
      const int64_t dx = x + col;
      if (sx < 0 || sx >= sw || dx < 0 || dx >= dw) continue;
      std::memcpy(drow + dx * db, s + sx * sb, 3);
      if (db == 4) drow[dx * db + 3] = 0;
    }
    ++copied;
  }
  return copied;
}
