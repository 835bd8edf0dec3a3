#include "base/appframe/ime.h"

namespace VuskGameSDK4th::Base::AppFrame {

CIME::CIME(HWND hwnd) : m_hWnd(hwnd) {
  if (!m_hIMC) m_hIMC = ImmAssociateContext(m_hWnd, nullptr);
}

CIME::~CIME() {
  if (!m_hIMC) return;
  ImmAssociateContext(m_hWnd, m_hIMC);
  m_hIMC = nullptr;
}

}  // namespace VuskGameSDK4th::Base::AppFrame
