#include "platform/win_com.h"

#include "platform/ddraw.h"
#include <mutex>
#include <vector>

#include "platform/dsound.h"
#include "platform/profile.h"
#include "platform/win_thread.h"

namespace platform::dsound {
HRESULT CreateDirectSoundObject(REFIID riid, void** object);
}

namespace platform {
namespace {
std::mutex g_classesMutex;
std::vector<std::pair<CLSID, ComClassFactory>>& Classes() {
  static std::vector<std::pair<CLSID, ComClassFactory>> classes;
  return classes;
}
}  // namespace

void RegisterComClass(const CLSID& clsid, ComClassFactory factory) {
  std::lock_guard<std::mutex> lock(g_classesMutex);
  for (auto& entry : Classes()) {
    if (entry.first == clsid) {
      entry.second = factory;
      return;
    }
  }
  Classes().emplace_back(clsid, factory);
}
}  // namespace platform

HRESULT CoCreateInstance(REFCLSID clsid, LPUNKNOWN outer, DWORD context, REFIID riid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (platform::GetComInitCountForTesting() == 0) return CO_E_NOTINITIALIZED;
  if (outer) return CLASS_E_NOAGGREGATION;
  if (!(context & CLSCTX_INPROC_SERVER)) return REGDB_E_CLASSNOTREG;
  if (platform::ShouldFail("CoCreateInstance")) return E_OUTOFMEMORY;
  if (clsid == CLSID_DirectSound) return platform::dsound::CreateDirectSoundObject(riid, object);
  if (clsid == CLSID_DirectDraw) return platform::ddraw::CreateDirectDrawObject(riid, object);
  platform::ComClassFactory factory = nullptr;
  {
    std::lock_guard<std::mutex> lock(platform::g_classesMutex);
    for (const auto& entry : platform::Classes())
      if (entry.first == clsid) factory = entry.second;
  }
  if (factory) return factory(riid, object);
  return REGDB_E_CLASSNOTREG;
}
