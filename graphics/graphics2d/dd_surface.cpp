#include "graphics/graphics2d/dd_surface.h"

namespace VuskGameSDK4th::Base::Graphics::Graphics2D {

CDDSurface::CDDSurface(CDirectDraw* directDraw) : m_pSurface(std::make_unique<CDirectDrawSurface>(directDraw)) {}

CDDSurface::~CDDSurface() { ReleaseCommon(); }

bool CDDSurface::AllocatePixels(int64_t) {
  // System memory: such a surface is never lost, so nothing has to watch it.
  return m_pSurface->CreateOffscreen(m_Width, m_Height, m_Format, true);
}

void CDDSurface::FreePixels() { m_pSurface->Release(); }

bool CDDSurface::Load(const char* fileName, uint8_t createOption, int32_t format, bool gdiAccess) {
  return LoadPicture(fileName, createOption, format, gdiAccess, true);
}

}  // namespace VuskGameSDK4th::Base::Graphics::Graphics2D
