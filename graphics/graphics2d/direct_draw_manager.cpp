#include "graphics/graphics2d/direct_draw_manager.h"

#include <algorithm>

#include "base/auxiliary/debug_print.h"
#include "graphics/graphics2d/direct_draw.h"

namespace VuskGameSDK4th::Base::Graphics::Graphics2D {

void RegisterDirectDrawDisplay() {
  AppFrame::SetDirectDrawDisplayFinder([](HWND window) -> AppFrame::IDirectDrawDisplay* {
    return CDirectDrawManager::GetInstance().Get(window);
  });
}

CDirectDrawManager& CDirectDrawManager::GetInstance() { return Thread::GetLazySingleton<CDirectDrawManager>(); }

CDirectDrawManager::~CDirectDrawManager() {
  Thread::CCriticalLock lock(&m_Lock);
  if (!m_Objects.empty())
    Auxiliary::DebugPrint("CDirectDrawManager::~CDirectDrawManager() DirectDrawが解放されずにいるものがあります");
  for (CDirectDraw* object : m_Objects) delete object;
  m_Objects.clear();
}

bool CDirectDrawManager::Initialize(HWND window) {
  Thread::CCriticalLock lock(&m_Lock);
  for (CDirectDraw* object : m_Objects) {
    if (object->GetHWnd() == window) {
      Auxiliary::DebugPrint("CDirectDrawManager::Initialize() hWndにDirectDrawが複数作成されようとしました");
      return false;
    }
  }
  auto* object = new CDirectDraw(window);
  if (object->GetDirectDraw() == nullptr) {
    delete object;
    return false;
  }
  m_Objects.push_back(object);
  return true;
}

CDirectDraw* CDirectDrawManager::Get(HWND window) {
  Thread::CCriticalLock lock(&m_Lock);
  for (CDirectDraw* object : m_Objects)
    if (object->GetHWnd() == window) return object;
  return nullptr;
}

void CDirectDrawManager::Finalize(HWND window) {
  CDirectDraw* found = nullptr;
  {
    Thread::CCriticalLock lock(&m_Lock);
    auto it = std::find_if(m_Objects.begin(), m_Objects.end(), [window](CDirectDraw* o) { return o->GetHWnd() == window; });
    if (it == m_Objects.end()) return;
    found = *it;
    m_Objects.erase(it);
  }
  delete found;
}

}  // namespace VuskGameSDK4th::Base::Graphics::Graphics2D
