#pragma once
// A memory surface whose pixels are a GDI DIB section, so GDI (the text renderer) can draw into them. Rows
// are top-down like every surface's.

#include "graphics/graphics2d/dib.h"
#include "platform/win_gdi_dib.h"

namespace VuskGameSDK4th::Base::Graphics::Graphics2D {

class CDIBSection : public CDIB {
 public:
  CDIBSection() = default;
  ~CDIBSection() override;

  /// As CDIB::Create, with the pixels in a DIB section; formats 26, 27, 29 and 30 have no GDI description
  /// (the masks would all be zero) and are refused.
  bool Create(int32_t width, int32_t height, bool alphaPlane, uint8_t createOption, int32_t format,
              bool gdiAccess) override;
  bool IsValid() const override { return m_hBitmap != nullptr; }
  HBITMAP GetHBitmap() override { return m_hBitmap; }
  int GetSurfaceType() const override { return kTypeDIBSection; }
  /// A memory context with the bitmap selected; a context still lent out is taken back first.
  HDC GetDC() override;
  void ReleaseDC() override;
  /// Flushes GDI so the pixels hold everything drawn so far.
  bool Lock() override;
  void Unlock() override;

 protected:
  bool AllocatePixels(int64_t bytes) override;
  void FreePixels() override;
  void OnLoaded() override { GdiFlush(); }

 private:
  HBITMAP m_hBitmap = nullptr;
  HDC m_hDC = nullptr;
  HGDIOBJ m_hOldObject = nullptr;
  bool m_Locked = false;
};

}  // namespace VuskGameSDK4th::Base::Graphics::Graphics2D
