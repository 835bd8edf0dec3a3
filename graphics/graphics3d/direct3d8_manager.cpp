#include "graphics/graphics3d/direct3d8_manager.h"

#include <algorithm>

#include "base/auxiliary/debug_print.h"
#include "graphics/graphics3d/direct3d8.h"
#include "graphics/graphics3d/restore3d_resource_manager.h"
#include "platform/win_thread.h"

namespace VuskGameSDK4th::Base::Graphics::Graphics3D {

using Auxiliary::DebugPrint;

CDirect3D8Manager& CDirect3D8Manager::GetInstance() {
  // Built once under the singleton rule's locks; every device lookup asks for it, and once it stands the
  // answer cannot change, so later calls do not take those locks again.
  static CDirect3D8Manager& instance = Thread::GetLazySingleton<CDirect3D8Manager>();
  return instance;
}

CDirect3D8Manager::CDirect3D8Manager() { CRestore3DResourceManager::GetInstance(); }

// The manager's lock is a leaf of the 3D layer's lock order (see d3d_device.h): no Direct3D object is made
// or deleted while it is held, since a device takes its own lock then and its resources come back here.

CDirect3D8Manager::~CDirect3D8Manager() {
  std::vector<CDirect3D8*> objects;
  {
    Thread::CCriticalLock lock(&m_Lock);
    objects.swap(m_Objects);
  }
  if (objects.empty()) return;
  DebugPrint("CDirect3D8Manager::~CDirect3D8Manager() Direct3Dが解放されずにいるものがあります");
  for (CDirect3D8* object : objects) delete object;
}

bool CDirect3D8Manager::_HasWindow(HWND window) {
  return std::any_of(m_Objects.begin(), m_Objects.end(), [window](CDirect3D8* o) { return o->GetHWnd() == window; });
}

bool CDirect3D8Manager::Initialize(HWND window) {
  {
    Thread::CCriticalLock lock(&m_Lock);
    if (_HasWindow(window)) {
      lock.Leave();
      DebugPrint("CDirect3DManager::Initialize() hWndにDirect3Dが複数作成されようとしました");
      return false;
    }
  }
  auto* object = new CDirect3D8(window);
  if (!object->GetDirect3D8()) {
    delete object;
    return false;
  }
  Thread::CCriticalLock lock(&m_Lock);
  if (_HasWindow(window)) {
    // Another thread made the window's object meanwhile: it stays, this one goes.
    lock.Leave();
    DebugPrint("CDirect3DManager::Initialize() hWndにDirect3Dが複数作成されようとしました");
    delete object;
    return false;
  }
  m_Objects.push_back(object);
  return true;
}

CDirect3D8* CDirect3D8Manager::Get(HWND window) {
  Thread::CCriticalLock lock(&m_Lock);
  const DWORD self = GetCurrentThreadId();
  for (CDirect3D8* object : m_Objects) {
    if (object->GetHWnd() != window) continue;
    // An object being deleted is found only by the thread deleting it (its resources give their memory
    // back through it); any other thread sees the window without one.
    const auto finalizing = std::find_if(m_Finalizing.begin(), m_Finalizing.end(),
                                         [object](const auto& f) { return f.first == object; });
    if (finalizing != m_Finalizing.end() && finalizing->second != self) return nullptr;
    return object;
  }
  return nullptr;
}

void CDirect3D8Manager::Finalize(HWND window) {
  CDirect3D8* object = nullptr;
  {
    Thread::CCriticalLock lock(&m_Lock);
    for (CDirect3D8* o : m_Objects)
      if (o->GetHWnd() == window) object = o;
    if (object == nullptr) return;
    for (const auto& f : m_Finalizing)
      if (f.first == object) return;  // already being deleted by another thread
    m_Finalizing.emplace_back(object, GetCurrentThreadId());
  }
  // Deleted while still registered: the device's destructor finalises every resource of the window, and
  // they reach the device through this manager to give their memory back.
  delete object;
  Thread::CCriticalLock lock(&m_Lock);
  m_Objects.erase(std::remove(m_Objects.begin(), m_Objects.end(), object), m_Objects.end());
  m_Finalizing.erase(std::remove_if(m_Finalizing.begin(), m_Finalizing.end(),
                                    [object](const auto& f) { return f.first == object; }),
                     m_Finalizing.end());
}

}  // namespace VuskGameSDK4th::Base::Graphics::Graphics3D
