#pragma once
// The CPU-side surface interface, as far as the software transfer kernels need it so far: pixel access
// under a lock, the colour key and the operations whose bodies every surface class shares.

#include <cstdint>

#include "platform/win_types.h"

namespace VuskGameSDK4th::Base::Graphics::Graphics2D {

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
  virtual bool FillRect(uint32_t color, RECT rect) = 0;
  virtual bool FillColor(uint32_t color);
  virtual bool FillColorRect(uint32_t color, RECT rect) = 0;
  virtual bool FillAlpha(uint8_t alpha);
  virtual bool FillAlphaRect(uint8_t alpha, RECT rect) = 0;
  virtual void SetColorKey(uint32_t key);
  virtual uint32_t GetColorKey() const;

 private:
  uint32_t m_ColorKey = 0xFF00FF00;  // opaque green, A8R8G8B8
};

}  // namespace VuskGameSDK4th::Base::Graphics::Graphics2D
