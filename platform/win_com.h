#pragma once
// CoCreateInstance for the in-process classes this layer provides (DirectSound so far). Apartments, the
// registry and marshalling do not exist here; CoInitialize (platform/win_thread.h) only counts.

#include "platform/com_types.h"

using CLSID = GUID;
using REFCLSID = const CLSID&;
using LPCGUID = const GUID*;
using LPUNKNOWN = IUnknown*;

constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;

constexpr HRESULT REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154u);
constexpr HRESULT CLASS_E_NOAGGREGATION = static_cast<HRESULT>(0x80040110u);
constexpr HRESULT CO_E_NOTINITIALIZED = static_cast<HRESULT>(0x800401F0u);

/// Makes an object of a class this layer knows (CLSID_DirectSound). Needs CoInitialize on the calling
/// thread (else CO_E_NOTINITIALIZED); aggregation is refused (CLASS_E_NOAGGREGATION); an unknown class
/// gives REGDB_E_CLASSNOTREG and an interface the class lacks E_NOINTERFACE. `*object` is null on failure.
HRESULT CoCreateInstance(REFCLSID clsid, LPUNKNOWN outer, DWORD context, REFIID riid, void** object);

namespace platform {
/// Makes CoCreateInstance answer for a class that lives in a library of its own (the filter graph of
/// platform/dshow/ registers itself when that library is linked in). A later registration replaces one.
using ComClassFactory = HRESULT (*)(REFIID riid, void** object);
void RegisterComClass(const CLSID& clsid, ComClassFactory factory);
}  // namespace platform
