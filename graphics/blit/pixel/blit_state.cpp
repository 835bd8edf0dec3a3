#include "graphics/blit/pixel/blit_state.h"

namespace VuskGameSDK4th::Base::Graphics::Graphics2D {

void BlitState::Initialize(uint8_t* dstBitsIn, const uint8_t* srcBitsIn, uint8_t* dstAlphaIn,
                           const uint8_t* srcAlphaIn, uint8_t keyFlag, uint32_t colorKeyIn, int32_t dstPitchIn,
                           int32_t srcPitchIn, int32_t dstAlphaPitchIn, int32_t srcAlphaPitchIn) {
  dstBits = dstBitsIn;
  srcBits = srcBitsIn;
  dstAlphaBits = dstAlphaIn;
  srcAlphaBits = srcAlphaIn;
  dstPitch = dstPitchIn;
  srcPitch = srcPitchIn;
  colorKey = colorKeyIn;
  dstCursor = dstBitsIn;
  srcCursor = srcBitsIn;
  dstAlphaCursor = dstAlphaIn;
  srcAlphaCursor = srcAlphaIn;
  mode = BlitModeOf(dstAlphaIn, srcAlphaIn, keyFlag);
  // A missing plane gets step and pitch 0, so its cursor stays null however it is moved.
  dstAlphaStep = dstAlphaIn != nullptr ? 1 : 0;
  dstAlphaPitch = dstAlphaIn != nullptr ? dstAlphaPitchIn : 0;
  srcAlphaStep = srcAlphaIn != nullptr ? 1 : 0;
  srcAlphaPitch = srcAlphaIn != nullptr ? srcAlphaPitchIn : 0;
}

}  // namespace VuskGameSDK4th::Base::Graphics::Graphics2D
