#include "graphics/graphics2d/font_initializer.h"

#include "platform/win_gdi_text.h"

namespace VuskGameSDK4th::Base::Graphics::Graphics2D {

CFontInitializer& CFontInitializer::GetInstance() { return Thread::GetLazySingleton<CFontInitializer>(); }

CFontInitializer::CFontInitializer() {
  SystemParametersInfoA(SPI_GETFONTSMOOTHING, 0, &m_SavedSmoothing, 0);
  // For this session only: nothing is written to the user's profile.
  SystemParametersInfoA(SPI_SETFONTSMOOTHING, TRUE, nullptr, 0);
}

CFontInitializer::~CFontInitializer() { SystemParametersInfoA(SPI_SETFONTSMOOTHING, m_SavedSmoothing, nullptr, 0); }

}  // namespace VuskGameSDK4th::Base::Graphics::Graphics2D
