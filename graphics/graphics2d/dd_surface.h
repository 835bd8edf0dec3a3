#pragma once
// CDDSurface: a memory surface whose pixels are a DirectDraw offscreen surface in system memory. Pixels,
// pitch, device context and lock come from that surface; the alpha plane is the engine's own, as for every
// memory surface.

#include <memory>

#include "graphics/graphics2d/dib.h"
#include "graphics/graphics2d/direct_draw_surface.h"

namespace VuskGameSDK4th::Base::Graphics::Graphics2D {

class CDirectDraw;

class CDDSurface : public CDIB {
 public:
  explicit CDDSurface(CDirectDraw* directDraw);
  ~CDDSurface() override;

  /// Formats of 16, 24 and 32 bits (103: the desktop's); the pixels are written under a lock.
  bool Load(const char* fileName, uint8_t createOption, int32_t format, bool gdiAccess) override;
  bool IsValid() const override { return m_pSurface->IsValid(); }
  int GetSurfaceType() const override { return kTypeDDSurface; }
  HDC GetDC() override { return m_pSurface->GetDC(); }
  void ReleaseDC() override { m_pSurface->ReleaseDC(); }
  bool Lock() override { return m_pSurface->Lock(); }
  void Unlock() override { m_pSurface->Unlock(); }
  /// Only while locked.
  uint8_t* GetBits() override { return m_pSurface->GetBits(); }
  int32_t GetPitch() const override { return m_pSurface->GetPitch(); }

  CDirectDrawSurface* GetDirectDrawSurface() { return m_pSurface.get(); }

 protected:
  bool AllocatePixels(int64_t bytes) override;
  void FreePixels() override;
  void OnLoaded() override { GdiFlush(); }

 private:
  std::unique_ptr<CDirectDrawSurface> m_pSurface;
};

}  // namespace VuskGameSDK4th::Base::Graphics::Graphics2D
