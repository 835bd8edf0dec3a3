#include "graphics/blit/pixel/blend_rect.h"

#include "base/auxiliary/system_functions.h"
#include "graphics/blit/pixel/format_dispatch.h"

namespace VuskGameSDK4th::Base::Graphics::Graphics2D {
namespace {

template <int32_t D, int32_t S>
struct BlendOp {
  static bool Run(const BlitKernelArgs& a) {
    return BlendRectWith<D, S>(a, [] { return static_cast<uint32_t>(Auxiliary::GetCpuFeatures()); });
  }
};

}  // namespace

bool BlendDispatch(BlitInfo info) {
  const BlitKernelArgs args = ToKernelArgs(info);
  return DispatchFormatPair<BlendOp>(info.dstFormat, info.srcFormat, false, args);
}

}  // namespace VuskGameSDK4th::Base::Graphics::Graphics2D
