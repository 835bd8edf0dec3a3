#include "graphics/blit/kernel/stretch_blit.h"

#include "graphics/blit/pixel/format_dispatch.h"
#include "graphics/blit/pixel/transfer_clip.h"

namespace VuskGameSDK4th::Base::Graphics::Graphics2D {
namespace {

template <int32_t D, int32_t S>
struct StretchBlitOp {
  static bool Run(const StretchKernelArgs& a) { return StretchBlitRect(a); }
};

template <int32_t D, int32_t S>
struct StretchDestRectOp {
  static RECT Run(const StretchKernelArgs& a) { return CalcStretchDestRect(a); }
};

}  // namespace

bool StretchBlitRect(const StretchKernelArgs& a) {
  if (a.dstBits == nullptr || a.srcBits == nullptr) return false;
  RECT d = a.dstRect;
  RECT s = a.srcRect;
  return !ClipStretchRect(&d, &s, a.clipRect, a.dstWidth, a.dstHeight, a.srcWidth, a.srcHeight);
}

RECT CalcStretchDestRect(const StretchKernelArgs& a) {
  RECT d = a.dstRect;
  RECT s = a.srcRect;
  if (!ClipStretchRect(&d, &s, a.clipRect, a.dstWidth, a.dstHeight, a.srcWidth, a.srcHeight)) return RECT{};
  return d;
}

bool StretchBlitDispatch(StretchBlitInfo info) {
  const StretchKernelArgs args = ToKernelArgs(info);
  return DispatchFormatPair<StretchBlitOp>(info.dstFormat, info.srcFormat, false, args);
}

RECT StretchDestRectDispatch(StretchBlitInfo info) {
  const StretchKernelArgs args = ToKernelArgs(info);
  return DispatchFormatPair<StretchDestRectOp>(info.dstFormat, info.srcFormat, RECT{}, args);
}

}  // namespace VuskGameSDK4th::Base::Graphics::Graphics2D
