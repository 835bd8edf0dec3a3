#pragma once
// CSurface: the memory surface users hold. It owns one implementation surface and picks its kind at
// creation: a DirectDraw surface when asked for and the window has a DirectDraw object, else a DIB section
// when GDI access is wanted, else plain engine memory.

#include <memory>

#include "graphics/graphics2d/dib.h"

namespace VuskGameSDK4th::Base::Graphics::Graphics2D {

class CSurface : public ISurfaceImage {
 public:
  CSurface() = default;
  ~CSurface() override;

  bool Create(int32_t width, int32_t height, bool alphaPlane, uint8_t createOption, int32_t format,
              bool gdiAccess) override;
  bool Load(const char* fileName, uint8_t createOption, int32_t format, bool gdiAccess) override;

  void Release() override;
  bool IsValid() const override { return m_pImpl && m_pImpl->IsValid(); }
  uint8_t GetCreateOption() const override { return m_pImpl ? m_pImpl->GetCreateOption() : 0; }
  bool HasAlphaPlane() const override { return m_pImpl && m_pImpl->HasAlphaPlane(); }
  SIZE GetSize() const override { return m_pImpl ? m_pImpl->GetSize() : SIZE{0, 0}; }
  int32_t GetFormat() const override { return m_pImpl ? m_pImpl->GetFormat() : 0; }
  HBITMAP GetHBitmap() override { return m_pImpl ? m_pImpl->GetHBitmap() : nullptr; }
  int GetSurfaceType() const override { return kTypeSurface; }
  HDC GetDC() override { return m_pImpl ? m_pImpl->GetDC() : nullptr; }
  void ReleaseDC() override {
    if (m_pImpl) m_pImpl->ReleaseDC();
  }
  bool Lock() override { return m_pImpl && m_pImpl->Lock(); }
  void Unlock() override {
    if (m_pImpl) m_pImpl->Unlock();
  }
  uint8_t* GetBits() override { return m_pImpl ? m_pImpl->GetBits() : nullptr; }
  uint8_t* GetAlphaBits() override { return m_pImpl ? m_pImpl->GetAlphaBits() : nullptr; }
  int32_t GetPitch() const override { return m_pImpl ? m_pImpl->GetPitch() : 0; }
  int32_t GetAlphaPitch() const override { return m_pImpl ? m_pImpl->GetAlphaPitch() : 0; }
  bool Restore() override { return m_pImpl && m_pImpl->Restore(); }

  /// Asks for DirectDraw offscreen surfaces from the next Create or Load on (when the surface's window has a
  /// DirectDraw object).
  void SetUseDirectDraw(bool use) { m_UseDirectDraw = use; }
  CDIB* GetImpl() { return m_pImpl.get(); }

 private:
  void CreateImpl(bool gdiAccess);

  std::unique_ptr<CDIB> m_pImpl;
  bool m_UseDirectDraw = false;
};

}  // namespace VuskGameSDK4th::Base::Graphics::Graphics2D
