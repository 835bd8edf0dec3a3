// The four entry levels of each effect transfer on ISurface. The innermost level is the blend's own body
// with the effect's dispatch in its place.
#include "graphics/blit/effect/effect_dispatch.h"
#include "graphics/graphics2d/surface.h"

namespace VuskGameSDK4th::Base::Graphics::Graphics2D {

#define ENGINE_EFFECT_ENTRIES(Name)                                                                            \
  bool ISurface::Name##From(uint8_t flag, ISurface* source, int32_t x, int32_t y, int32_t alpha,              \
                            int32_t progress) {                                                              \
    if (source == nullptr) return false;                                                                     \
    const SIZE size = source->GetSize();                                                                     \
    return Name##FromRect(flag, source, x, y, {0, 0, size.cx, size.cy}, alpha, progress);                    \
  }                                                                                                          \
  bool ISurface::Name##FromRect(uint8_t flag, ISurface* source, int32_t x, int32_t y, RECT srcRect,           \
                                int32_t alpha, int32_t progress) {                                           \
    const SIZE size = GetSize();                                                                             \
    return Name##FromClipped(flag, source, x, y, srcRect, {0, 0, size.cx, size.cy}, alpha, progress);        \
  }                                                                                                          \
  bool ISurface::Name##FromClipped(uint8_t flag, ISurface* source, int32_t x, int32_t y, RECT srcRect,        \
                                   RECT clipRect, int32_t alpha, int32_t progress) {                         \
    return Name##FromEx(flag, source, x, y, srcRect, clipRect, alpha, progress);                             \
  }                                                                                                          \
  bool ISurface::Name##FromEx(uint8_t flag, ISurface* source, int32_t x, int32_t y, RECT srcRect,             \
                              RECT clipRect, int32_t alpha, int32_t progress) {                              \
    return _Transfer(Name##Dispatch, flag, source, x, y, srcRect, clipRect, alpha, progress);                \
  }

ENGINE_EFFECT_ENTRIES(DitherOrdered)
ENGINE_EFFECT_ENTRIES(DitherSpiral)
ENGINE_EFFECT_ENTRIES(DissolveBlocks)
ENGINE_EFFECT_ENTRIES(StreakNoiseH)
ENGINE_EFFECT_ENTRIES(StreakNoiseV)

#undef ENGINE_EFFECT_ENTRIES

}  // namespace VuskGameSDK4th::Base::Graphics::Graphics2D
