#include "graphics/graphics2d/direct_draw.h"

#include "base/auxiliary/debug_print.h"
#include "base/thread/com_initialize.h"
#include "graphics/graphics2d/direct_draw_clipper.h"
#include "graphics/graphics2d/direct_draw_surface_manager.h"

namespace VuskGameSDK4th::Base::Graphics::Graphics2D {

namespace {
constexpr DWORD kNormalCooperation = DDSCL_NORMAL | DDSCL_MULTITHREADED;  // 0x408
}  // namespace

CDirectDraw::CDirectDraw(HWND window) : m_hWnd(window) {
  if (!_Initialize()) Auxiliary::DebugPrint("CDirectDraw::CDirectDraw() DirectDraw作成に失敗しました");
}

bool CDirectDraw::_Initialize() {
  if (!Thread::ComInitialize()) return false;
  m_ComInitialized = true;
  if (FAILED(CoCreateInstance(CLSID_DirectDraw, nullptr, CLSCTX_INPROC_SERVER, IID_IDirectDraw7,
                              reinterpret_cast<void**>(&m_pDirectDraw)))) {
    Auxiliary::DebugPrint("CDirectDraw::_Initialize() CoCreateInstanceに失敗しました");
    m_pDirectDraw = nullptr;
    Thread::ComUninitialize();
    m_ComInitialized = false;
    return false;
  }
  if (FAILED(m_pDirectDraw->Initialize(nullptr))) {
    Auxiliary::DebugPrint("CDirectDraw::_Initialize() HALでのInitializeに失敗しました");
    if (FAILED(m_pDirectDraw->Initialize(DDCREATE_EMULATIONONLY))) {
      Auxiliary::DebugPrint("CDirectDraw::_Initialize() HELでのInitializeに失敗しました");
      m_pDirectDraw->Release();
      m_pDirectDraw = nullptr;
      Thread::ComUninitialize();
      m_ComInitialized = false;
      return false;
    }
  }
  SetCooperativeLevel(kNormalCooperation);
  auto clipper = std::make_unique<CDirectDrawClipper>(m_pDirectDraw, m_hWnd);
  if (clipper->GetClipper() != nullptr) m_pClipper = std::move(clipper);
  return true;
}

CDirectDraw::~CDirectDraw() {
  m_pClipper.reset();
  if (m_pDirectDraw != nullptr) {
    if (m_FullScreen) {
      RestoreDisplayMode();
      SetCooperativeLevel(kNormalCooperation);
    }
    CDirectDrawSurfaceManager::GetInstance().ReleaseSurfacesOf(this);
    m_pDirectDraw->Release();
    m_pDirectDraw = nullptr;
  }
  if (m_ComInitialized) Thread::ComUninitialize();
}

bool CDirectDraw::SetCooperativeLevel(DWORD flags) {
  if (m_pDirectDraw == nullptr || FAILED(m_pDirectDraw->SetCooperativeLevel(m_hWnd, flags))) return false;
  m_FullScreen = (flags & DDSCL_FULLSCREEN) != 0;
  return true;
}

bool CDirectDraw::SetDisplayMode(DWORD width, DWORD height, DWORD bitsPerPixel, DWORD refreshRate) {
  return m_pDirectDraw != nullptr && SUCCEEDED(m_pDirectDraw->SetDisplayMode(width, height, bitsPerPixel, refreshRate, 0));
}

bool CDirectDraw::RestoreDisplayMode() {
  return m_pDirectDraw != nullptr && SUCCEEDED(m_pDirectDraw->RestoreDisplayMode());
}

}  // namespace VuskGameSDK4th::Base::Graphics::Graphics2D
