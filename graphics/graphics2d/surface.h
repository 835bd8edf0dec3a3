#pragma once
// The CPU-side surface interface, as far as the software transfer kernels need it so far: pixel access
// under a lock, the colour key and the operations whose bodies every surface class shares.

#include <cstdint>

#include "platform/win_types.h"

namespace VuskGameSDK4th::Base::Graphics::Graphics2D {

struct BlitInfo;

class ISurface {
 public:
  ISurface() = default;
  ISurface(const ISurface&) = delete;
  ISurface& operator=(const ISurface&) = delete;
  virtual ~ISurface() = default;

  virtual bool IsValid() const = 0;
  // The colour-key option given at creation; transfers from this surface pass it on as the key flag.
  virtual uint8_t GetCreateOption() const = 0;
  virtual SIZE GetSize() const = 0;
  virtual int32_t GetFormat() const = 0;
  // Pixel memory is addressable through GetBits only between a successful Lock and its Unlock.
  virtual bool Lock() = 0;
  virtual void Unlock() = 0;
  virtual uint8_t* GetBits() = 0;
  virtual uint8_t* GetAlphaBits() = 0;  // separate 8-bit plane, or null
  virtual int32_t GetPitch() const = 0;
  virtual int32_t GetAlphaPitch() const = 0;

  // The pixel as A8R8G8B8 (a convert-copy into one A8R8G8B8 pixel, the plane folded into its alpha); 0 for an
  // invalid surface or a point outside it.
  virtual uint32_t GetPixel(int32_t x, int32_t y);
  virtual uint32_t GetPixelAlpha(int32_t x, int32_t y);
  virtual bool Clear();
  virtual bool Fill(uint32_t color);
  // The fills cover the rectangle cut to the surface; the colour is A8R8G8B8. FillRect writes the colour
  // (its alpha into a present plane, the pixels then opaque), FillColorRect only the colour fields, and
  // FillAlphaRect only the alpha: the plane where there is one, else the pixels' alpha field (false for a
  // surface that keeps no alpha).
  virtual bool FillRect(uint32_t color, RECT rect);
  virtual bool FillColor(uint32_t color);
  virtual bool FillColorRect(uint32_t color, RECT rect);
  virtual bool FillAlpha(uint8_t alpha);
  virtual bool FillAlphaRect(uint8_t alpha, RECT rect);
  virtual void SetColorKey(uint32_t key);
  virtual uint32_t GetColorKey() const;

  // Transfers into this surface from another one: the source rectangle lands at (x, y), nothing outside
  // the clip rectangle changes. Both surfaces are locked for the call (this one first). False for a null or
  // invalid surface, an empty source or clip rectangle, a refused lock, a format outside the ten or null
  // pixel memory; true when done or when clipping leaves nothing. Every call that reaches the transfer
  // itself ends with NotifyTransfer, whatever its result.
  //
  // Convert-copy (the alpha is not used):
  bool CopyFromEx(uint8_t flag, ISurface* source, int32_t x, int32_t y, RECT srcRect, RECT clipRect, int32_t alpha,
                  int32_t param);
  bool CopyFromClipped(ISurface* source, int32_t x, int32_t y, RECT srcRect, RECT clipRect, int32_t alpha);
  bool CopyFromRect(ISurface* source, int32_t x, int32_t y, RECT srcRect, int32_t alpha);
  // Constant-alpha blend (alpha clamped to 0..255), with the alpha planes and the source's colour key:
  bool BlendFromEx(uint8_t flag, ISurface* source, int32_t x, int32_t y, RECT srcRect, RECT clipRect, int32_t alpha,
                   int32_t param);
  bool BlendFromClipped(ISurface* source, int32_t x, int32_t y, RECT srcRect, RECT clipRect, int32_t alpha);
  bool BlendFromRect(ISurface* source, int32_t x, int32_t y, RECT srcRect, int32_t alpha);
  bool BlendFrom(ISurface* source, int32_t x, int32_t y, int32_t alpha);
  // The destination rectangle such a transfer touches; all zero when it would touch nothing or is refused.
  // It takes its own locks, so inside a transfer it depends on whether this surface's lock nests.
  RECT GetTransferRect(uint8_t flag, ISurface* source, int32_t x, int32_t y, RECT srcRect, RECT clipRect,
                       int32_t alpha, int32_t param);
  // Told after every transfer into this surface, with the rectangle it touched. Does nothing here.
  virtual void NotifyTransfer(ISurface* source, int32_t x, int32_t y, RECT srcRect, RECT clipRect, int32_t alpha,
                              int32_t param, RECT touched);

 private:
  bool _Transfer(bool (*dispatch)(BlitInfo), uint8_t flag, ISurface* source, int32_t x, int32_t y,
                 RECT srcRect, RECT clipRect, int32_t alpha, int32_t param);
  bool _Fill(bool (*dispatch)(BlitInfo), uint32_t color, int32_t alpha, RECT rect);

  uint32_t m_ColorKey = 0xFF00FF00;  // opaque green, A8R8G8B8
};

}  // namespace VuskGameSDK4th::Base::Graphics::Graphics2D
