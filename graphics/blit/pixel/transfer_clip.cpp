#include "graphics/blit/pixel/transfer_clip.h"

#include <algorithm>
#include <cmath>

#include "graphics/blit/pixel/format_dispatch.h"

namespace VuskGameSDK4th::Base::Graphics::Graphics2D {

bool ClipTransferRect(POINT* point, RECT* srcRect, RECT clip, int32_t dstWidth, int32_t dstHeight, int32_t srcWidth,
                      int32_t srcHeight) {
  if (dstWidth <= 0 || dstHeight <= 0 || srcWidth <= 0 || srcHeight <= 0 || clip.right <= 0 || clip.bottom <= 0 ||
      clip.left >= clip.right || clip.top >= clip.bottom) {
    return false;
  }
  int64_t x = point->x, y = point->y;
  int64_t sl = srcRect->left, st = srcRect->top, sr = srcRect->right, sb = srcRect->bottom;
  int64_t x2 = x + (sr - sl), y2 = y + (sb - st);
  // The clip rectangle first, then the source, then the destination: each cut moves both sides alike.
  if (x < clip.left) { sl += clip.left - x; x = clip.left; }
  if (y < clip.top) { st += clip.top - y; y = clip.top; }
  if (x2 > clip.right) { sr += clip.right - x2; x2 = clip.right; }
  if (y2 > clip.bottom) { sb += clip.bottom - y2; y2 = clip.bottom; }
  if (sl < 0) { x -= sl; sl = 0; }
  if (st < 0) { y -= st; st = 0; }
  if (sr > srcWidth) { x2 += srcWidth - sr; sr = srcWidth; }
  if (sb > srcHeight) { y2 += srcHeight - sb; sb = srcHeight; }
  if (x < 0) { sl -= x; x = 0; }
  if (y < 0) { st -= y; y = 0; }
  if (x2 > dstWidth) { sr += dstWidth - x2; x2 = dstWidth; }
  if (y2 > dstHeight) { sb += dstHeight - y2; y2 = dstHeight; }
  if (!(sr > 0 && sb > 0 && sl < srcWidth && st < srcHeight && sl < sr && st < sb && x2 > 0 && y2 > 0 &&
        x < dstWidth && y < dstHeight && x < x2 && y < y2)) {
    return false;
  }
  point->x = static_cast<LONG>(x);
  point->y = static_cast<LONG>(y);
  *srcRect = {static_cast<LONG>(sl), static_cast<LONG>(st), static_cast<LONG>(sr), static_cast<LONG>(sb)};
  return true;
}

bool ClipStretchRect(RECT* dstRect, RECT* srcRect, RECT clip, int32_t dstWidth, int32_t dstHeight, int32_t srcWidth,
                     int32_t srcHeight) {
  if (clip.right <= 0 || clip.bottom <= 0 || clip.right <= clip.left || clip.bottom <= clip.top) return false;
  const int64_t dl0 = dstRect->left, dt0 = dstRect->top, dr0 = dstRect->right, db0 = dstRect->bottom;
  const int64_t sl0 = srcRect->left, st0 = srcRect->top, sr0 = srcRect->right, sb0 = srcRect->bottom;
  if (dr0 - dl0 <= 1 || db0 - dt0 <= 1 || sr0 - sl0 <= 1 || sb0 - st0 <= 1) return false;
  const double kx = static_cast<double>(sr0 - sl0 - 1) / static_cast<double>(dr0 - dl0 - 1);
  const double ky = static_cast<double>(sb0 - st0 - 1) / static_cast<double>(db0 - dt0 - 1);
  auto trunc = [](double v) { return static_cast<int64_t>(std::trunc(v)); };
  int64_t dl = dl0, dt = dt0, dr = dr0, db = db0, sl = sl0, st = st0, sr = sr0, sb = sb0;
  // Destination edges, each on its own; a moved edge moves its source edge by the ratio.
  dl = std::max<int64_t>(std::max<int64_t>(dl, clip.left), 0);
  if (dl != dl0) sl = trunc(static_cast<double>(dl - dl0) * kx + static_cast<double>(sl0));
  dt = std::max<int64_t>(std::max<int64_t>(dt, clip.top), 0);
  if (dt != dt0) st = trunc(static_cast<double>(dt - dt0) * ky + static_cast<double>(st0));
  dr = std::min<int64_t>(std::min<int64_t>(dr, clip.right), dstWidth);
  if (dr != dr0) sr = trunc(static_cast<double>(dr - dr0) * kx + static_cast<double>(sr0));
  db = std::min<int64_t>(std::min<int64_t>(db, clip.bottom), dstHeight);
  if (db != db0) sb = trunc(static_cast<double>(db - db0) * ky + static_cast<double>(sb0));
  // Source edges. The destination moves by the part of the source cut here, measured from the source edge as
  // the destination step left it, so a cut is never counted twice.
  if (sl < 0) { dl += trunc(static_cast<double>(-sl) / kx); sl = 0; }
  if (st < 0) { dt += trunc(static_cast<double>(-st) / ky); st = 0; }
  if (sr > srcWidth) { dr -= trunc(static_cast<double>(sr - srcWidth) / kx); sr = srcWidth; }
  if (sb > srcHeight) { db -= trunc(static_cast<double>(sb - srcHeight) / ky); sb = srcHeight; }
  if (!(sr > 0 && sb > 0 && sl < srcWidth && st < srcHeight && sl < sr && st < sb && dr > 0 && db > 0 &&
        dl < dstWidth && dt < dstHeight && dl < dr && dt < db)) {
    return false;
  }
  *dstRect = {static_cast<LONG>(dl), static_cast<LONG>(dt), static_cast<LONG>(dr), static_cast<LONG>(db)};
  *srcRect = {static_cast<LONG>(sl), static_cast<LONG>(st), static_cast<LONG>(sr), static_cast<LONG>(sb)};
  return true;
}

RECT CalcTransferRect(const BlitKernelArgs& a) {
  POINT p{a.x, a.y};
  RECT s = a.srcRect;
  if (!ClipTransferRect(&p, &s, a.clipRect, a.dstWidth, a.dstHeight, a.srcWidth, a.srcHeight)) return RECT{};
  return {p.x, p.y, p.x + (s.right - s.left), p.y + (s.bottom - s.top)};
}

namespace {
template <int32_t D, int32_t S>
struct CalcTransferRectOp {
  static RECT Run(const BlitKernelArgs& a) { return CalcTransferRect(a); }
};
}  // namespace

RECT TransferRectDispatch(BlitInfo info) {
  const BlitKernelArgs args = ToKernelArgs(info);
  return DispatchFormatPair<CalcTransferRectOp>(info.dstFormat, info.srcFormat, RECT{}, args);
}

}  // namespace VuskGameSDK4th::Base::Graphics::Graphics2D
