#include "graphics/graphics2d/memory_surface.h"

#include "graphics/graphics2d/dd_surface.h"
#include "graphics/graphics2d/dib_section.h"
#include "graphics/graphics2d/direct_draw_manager.h"

namespace VuskGameSDK4th::Base::Graphics::Graphics2D {

CSurface::~CSurface() { Release(); }

void CSurface::CreateImpl(bool gdiAccess) {
  m_pImpl.reset();
  CDirectDraw* directDraw = m_UseDirectDraw ? CDirectDrawManager::GetInstance().Get(GetWindow()) : nullptr;
  if (directDraw != nullptr) {
    m_pImpl = std::make_unique<CDDSurface>(directDraw);
  } else if (gdiAccess) {
    m_pImpl = std::make_unique<CDIBSection>();
  } else {
    m_pImpl = std::make_unique<CDIB>();
  }
  m_pImpl->SetWindow(GetWindow());
  m_pImpl->SetAutoRestore(IsAutoRestore());
}

void CSurface::Release() {
  if (m_pImpl) m_pImpl->Release();
  m_pImpl.reset();
}

bool CSurface::Create(int32_t width, int32_t height, bool alphaPlane, uint8_t createOption, int32_t format,
                      bool gdiAccess) {
  Release();
  CreateImpl(gdiAccess);
  if (!m_pImpl->Create(width, height, alphaPlane, createOption, format, gdiAccess)) {
    Release();
    return false;
  }
  return true;
}

bool CSurface::Load(const char* fileName, uint8_t createOption, int32_t format, bool gdiAccess) {
  Release();
  CreateImpl(gdiAccess);
  if (!m_pImpl->Load(fileName, createOption, format, gdiAccess)) {
    Release();
    return false;
  }
  return true;
}

}  // namespace VuskGameSDK4th::Base::Graphics::Graphics2D
