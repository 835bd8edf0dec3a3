#pragma once
// The transfer description every format-pair dispatcher takes by value, and the argument record its kernels
// receive. Nothing here is stored on disk, so pointers are simply pointer-sized.

#include <cstdint>

#include "platform/win_types.h"

namespace VuskGameSDK4th::Base::Graphics::Graphics2D {

// Rectangles are left, top, right, bottom with right and bottom exclusive.
struct BlitInfo {
  uint8_t flag = 0;  // passed through from the entry; no dispatcher or kernel reads it
  uint8_t* dstBits = nullptr;
  const uint8_t* srcBits = nullptr;
  int32_t dstFormat = 0;
  int32_t srcFormat = 0;
  uint8_t* dstAlphaBits = nullptr;        // separate 8-bit alpha plane, or null
  const uint8_t* srcAlphaBits = nullptr;
  uint8_t keyFlag = 0;                    // non-zero asks for the colour-key mode when no plane is present
  uint32_t colorKey = 0;                  // A8R8G8B8 layout: blue bits 0-7, green 8-15, red 16-23, alpha 24-31
  int32_t dstWidth = 0;
  int32_t dstHeight = 0;
  int32_t srcWidth = 0;
  int32_t srcHeight = 0;
  int32_t dstPitch = 0;                   // signed: row y lies at bits + y * pitch
  int32_t srcPitch = 0;
  int32_t dstAlphaPitch = 0;
  int32_t srcAlphaPitch = 0;
  int32_t x = 0;                          // where the source rectangle's top-left corner lands
  int32_t y = 0;
  RECT srcRect{};
  RECT clipRect{};                        // destination pixels outside it are never written
  int32_t alpha = 255;
  int32_t param = 0;
};

// The stretched form: a destination rectangle in place of x and y.
struct StretchBlitInfo {
  uint8_t flag = 0;
  uint8_t* dstBits = nullptr;
  const uint8_t* srcBits = nullptr;
  int32_t dstFormat = 0;
  int32_t srcFormat = 0;
  uint8_t* dstAlphaBits = nullptr;
  const uint8_t* srcAlphaBits = nullptr;
  uint8_t keyFlag = 0;
  uint32_t colorKey = 0;
  int32_t dstWidth = 0;
  int32_t dstHeight = 0;
  int32_t srcWidth = 0;
  int32_t srcHeight = 0;
  int32_t dstPitch = 0;
  int32_t srcPitch = 0;
  int32_t dstAlphaPitch = 0;
  int32_t srcAlphaPitch = 0;
  RECT dstRect{};
  RECT srcRect{};
  RECT clipRect{};
  int32_t alpha = 255;
  int32_t param = 0;
};

// What a kernel receives: the description without the flag and the two formats, which the dispatch has
// already consumed.
struct BlitKernelArgs {
  uint8_t* dstBits;
  const uint8_t* srcBits;
  uint8_t* dstAlphaBits;
  const uint8_t* srcAlphaBits;
  uint8_t keyFlag;
  uint32_t colorKey;
  int32_t dstWidth;
  int32_t dstHeight;
  int32_t srcWidth;
  int32_t srcHeight;
  int32_t dstPitch;
  int32_t srcPitch;
  int32_t dstAlphaPitch;
  int32_t srcAlphaPitch;
  int32_t x;
  int32_t y;
  RECT srcRect;
  RECT clipRect;
  int32_t alpha;
  int32_t param;
};

struct StretchKernelArgs {
  uint8_t* dstBits;
  const uint8_t* srcBits;
  uint8_t* dstAlphaBits;
  const uint8_t* srcAlphaBits;
  uint8_t keyFlag;
  uint32_t colorKey;
  int32_t dstWidth;
  int32_t dstHeight;
  int32_t srcWidth;
  int32_t srcHeight;
  int32_t dstPitch;
  int32_t srcPitch;
  int32_t dstAlphaPitch;
  int32_t srcAlphaPitch;
  RECT dstRect;
  RECT srcRect;
  RECT clipRect;
  int32_t alpha;
  int32_t param;
};

inline BlitKernelArgs ToKernelArgs(const BlitInfo& i) {
  return {i.dstBits,  i.srcBits,   i.dstAlphaBits, i.srcAlphaBits, i.keyFlag,       i.colorKey,      i.dstWidth,
          i.dstHeight, i.srcWidth, i.srcHeight,   i.dstPitch,     i.srcPitch,      i.dstAlphaPitch, i.srcAlphaPitch,
          i.x,        i.y,         i.srcRect,     i.clipRect,     i.alpha,         i.param};
}

inline StretchKernelArgs ToKernelArgs(const StretchBlitInfo& i) {
  return {i.dstBits,  i.srcBits,   i.dstAlphaBits, i.srcAlphaBits, i.keyFlag,       i.colorKey,      i.dstWidth,
          i.dstHeight, i.srcWidth, i.srcHeight,   i.dstPitch,     i.srcPitch,      i.dstAlphaPitch, i.srcAlphaPitch,
          i.dstRect,  i.srcRect,   i.clipRect,    i.alpha,        i.param};
}

// Transfer modes, fixed once per transfer from the planes and the key flag's low byte. A plane always wins
// over the key.
enum BlitMode : int32_t {
  kBlitModePlain = 0,        // no plane, no key
  kBlitModeKeyed = 1,        // no plane, key flag set
  kBlitModeSrcPlane = 2,     // source plane only
  kBlitModeDstPlane = 3,     // destination plane only
  kBlitModeBothPlanes = 4,   // planes on both sides
};

inline int32_t BlitModeOf(const uint8_t* dstAlphaBits, const uint8_t* srcAlphaBits, uint8_t keyFlag) {
  if (dstAlphaBits != nullptr) return srcAlphaBits != nullptr ? kBlitModeBothPlanes : kBlitModeDstPlane;
  if (srcAlphaBits != nullptr) return kBlitModeSrcPlane;
  return keyFlag != 0 ? kBlitModeKeyed : kBlitModePlain;
}

}  // namespace VuskGameSDK4th::Base::Graphics::Graphics2D
