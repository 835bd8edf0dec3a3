#include "graphics/blit/pixel/convert_copy.h"

#include "graphics/blit/pixel/format_dispatch.h"

namespace VuskGameSDK4th::Base::Graphics::Graphics2D {
namespace {

template <int32_t D, int32_t S>
struct ConvertCopyOp {
  static bool Run(const BlitKernelArgs& a) { return ConvertCopyRect<D, S, false>(a); }
};

}  // namespace

bool ConvertCopyDispatch(BlitInfo info) {
  const BlitKernelArgs args = ToKernelArgs(info);
  return DispatchFormatPair<ConvertCopyOp>(info.dstFormat, info.srcFormat, false, args);
}

}  // namespace VuskGameSDK4th::Base::Graphics::Graphics2D
