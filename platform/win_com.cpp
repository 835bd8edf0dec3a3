#include "platform/win_com.h"

#include "platform/ddraw.h"
#include "platform/dsound.h"
#include "platform/profile.h"
#include "platform/win_thread.h"

namespace platform::dsound {
HRESULT CreateDirectSoundObject(REFIID riid, void** object);
}

HRESULT CoCreateInstance(REFCLSID clsid, LPUNKNOWN outer, DWORD context, REFIID riid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (platform::GetComInitCountForTesting() == 0) return CO_E_NOTINITIALIZED;
  if (outer) return CLASS_E_NOAGGREGATION;
  if (!(context & CLSCTX_INPROC_SERVER)) return REGDB_E_CLASSNOTREG;
  if (platform::ShouldFail("CoCreateInstance")) return E_OUTOFMEMORY;
  if (clsid == CLSID_DirectSound) return platform::dsound::CreateDirectSoundObject(riid, object);
  if (clsid == CLSID_DirectDraw) return platform::ddraw::CreateDirectDrawObject(riid, object);
  return REGDB_E_CLASSNOTREG;
}
