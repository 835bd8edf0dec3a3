#include "graphics/graphics3d/direct3d8_manager.h"

#include <algorithm>

#include "base/auxiliary/debug_print.h"
#include "graphics/graphics3d/direct3d8.h"
#include "graphics/graphics3d/restore3d_resource_manager.h"

namespace VuskGameSDK4th::Base::Graphics::Graphics3D {

using Auxiliary::DebugPrint;

CDirect3D8Manager& CDirect3D8Manager::GetInstance() { return Thread::GetLazySingleton<CDirect3D8Manager>(); }

CDirect3D8Manager::CDirect3D8Manager() { CRestore3DResourceManager::GetInstance(); }

CDirect3D8Manager::~CDirect3D8Manager() {
  Thread::CCriticalLock lock(&m_Lock);
  if (m_Objects.empty()) return;
  DebugPrint("CDirect3D8Manager::~CDirect3D8Manager() Direct3Dが解放されずにいるものがあります");
  std::vector<CDirect3D8*> objects;
  objects.swap(m_Objects);
  for (CDirect3D8* object : objects) delete object;
}

bool CDirect3D8Manager::Initialize(HWND window) {
  Thread::CCriticalLock lock(&m_Lock);
  for (CDirect3D8* object : m_Objects) {
    if (object->GetHWnd() == window) {
      DebugPrint("CDirect3DManager::Initialize() hWndにDirect3Dが複数作成されようとしました");
      return false;
    }
  }
  auto* object = new CDirect3D8(window);
  if (!object->GetDirect3D8()) {
    delete object;
    return false;
  }
  m_Objects.push_back(object);
  return true;
}

CDirect3D8* CDirect3D8Manager::Get(HWND window) {
  Thread::CCriticalLock lock(&m_Lock);
  for (CDirect3D8* object : m_Objects)
    if (object->GetHWnd() == window) return object;
  return nullptr;
}

void CDirect3D8Manager::Finalize(HWND window) {
  Thread::CCriticalLock lock(&m_Lock);
  const auto it = std::find_if(m_Objects.begin(), m_Objects.end(),
                               [window](CDirect3D8* o) { return o->GetHWnd() == window; });
  if (it == m_Objects.end()) return;
  // Deleted while still registered: the device's destructor finalises every resource of the window, and
  // they reach the device through this manager to give their memory back.
  CDirect3D8* const object = *it;
  delete object;
  m_Objects.erase(std::remove(m_Objects.begin(), m_Objects.end(), object), m_Objects.end());
}

}  // namespace VuskGameSDK4th::Base::Graphics::Graphics3D
