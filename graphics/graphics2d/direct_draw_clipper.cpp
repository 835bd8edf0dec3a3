#include "graphics/graphics2d/direct_draw_clipper.h"

#include "base/auxiliary/debug_print.h"

namespace VuskGameSDK4th::Base::Graphics::Graphics2D {

CDirectDrawClipper::CDirectDrawClipper(IDirectDraw7* directDraw, HWND window) {
  if (directDraw == nullptr || FAILED(directDraw->CreateClipper(0, &m_pClipper, nullptr)) || m_pClipper == nullptr) {
    m_pClipper = nullptr;
    Auxiliary::DebugPrint("CDirectDrawClipper::CDirectDrawClipper() DirectDrawClipper作成失敗");
    return;
  }
  if (FAILED(m_pClipper->SetHWnd(0, window))) {
    Auxiliary::DebugPrint("CDirectDrawClipper::CDirectDrawClipper() SetHWnd()に失敗しました");
    m_pClipper->Release();
    m_pClipper = nullptr;
  }
}

CDirectDrawClipper::~CDirectDrawClipper() {
  if (m_pClipper != nullptr) m_pClipper->Release();
}

}  // namespace VuskGameSDK4th::Base::Graphics::Graphics2D
