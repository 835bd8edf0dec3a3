#pragma once
// The slice of COM the engine uses: interface identifiers, IUnknown's reference counting and
// CoCreateInstance for the in-process classes this layer provides (DirectSound so far). Apartments, the
// registry and marshalling do not exist here; CoInitialize (platform/win_thread.h) only counts.

#include "platform/win_types.h"

/// A 16-byte identifier, laid out as on Windows.
struct GUID {
  DWORD Data1;
  WORD Data2;
  WORD Data3;
  BYTE Data4[8];
};
static_assert(sizeof(GUID) == 16, "Windows layout");
using IID = GUID;
using CLSID = GUID;
using REFIID = const IID&;
using REFCLSID = const CLSID&;
using REFGUID = const GUID&;
using LPGUID = GUID*;
using LPCGUID = const GUID*;

inline bool IsEqualGUID(REFGUID a, REFGUID b) {
  if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
  for (int i = 0; i < 8; ++i)
    if (a.Data4[i] != b.Data4[i]) return false;
  return true;
}
inline bool operator==(REFGUID a, REFGUID b) { return IsEqualGUID(a, b); }

/// {00000000-0000-0000-C000-000000000046}
inline constexpr IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

/// Every interface starts with these three. AddRef and Release return the new count (callers only use it
/// for diagnostics); the object is destroyed by the Release that brings the count to zero. Counting is
/// thread-safe.
struct IUnknown {
  virtual HRESULT QueryInterface(REFIID riid, void** object) = 0;
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;

 protected:
  ~IUnknown() = default;  // only Release destroys
};
using LPUNKNOWN = IUnknown*;

constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;

constexpr HRESULT REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154u);
constexpr HRESULT CLASS_E_NOAGGREGATION = static_cast<HRESULT>(0x80040110u);
constexpr HRESULT CO_E_NOTINITIALIZED = static_cast<HRESULT>(0x800401F0u);

/// Makes an object of a class this layer knows (CLSID_DirectSound). Needs CoInitialize on the calling
/// thread (else CO_E_NOTINITIALIZED); aggregation is refused (CLASS_E_NOAGGREGATION); an unknown class
/// gives REGDB_E_CLASSNOTREG and an interface the class lacks E_NOINTERFACE. `*object` is null on failure.
HRESULT CoCreateInstance(REFCLSID clsid, LPUNKNOWN outer, DWORD context, REFIID riid, void** object);
