#pragma once
// The Windows version the engine believes it runs on. The answers come from the profile's version code
// (platform::GetProfile().windowsVersionCode, the engine's own table of codes 0 to 12; default 11, an
// NT 6.x system), so tests can steer every version-dependent path.

#include "platform/win_types.h"

constexpr DWORD VER_PLATFORM_WIN32s = 0;
constexpr DWORD VER_PLATFORM_WIN32_WINDOWS = 1;
constexpr DWORD VER_PLATFORM_WIN32_NT = 2;

/// 148 bytes, as on 32-bit Windows.
struct OSVERSIONINFOA {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  CHAR szCSDVersion[128];
};
/// 156 bytes: the plain structure plus the service pack and product fields.
struct OSVERSIONINFOEXA {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  CHAR szCSDVersion[128];
  WORD wServicePackMajor;
  WORD wServicePackMinor;
  WORD wSuiteMask;
  BYTE wProductType;
  BYTE wReserved;
};
static_assert(sizeof(OSVERSIONINFOA) == 148 && sizeof(OSVERSIONINFOEXA) == 156, "Windows layouts");

/// Low byte major, next byte minor, high word the build; bit 31 set for the 9x family.
DWORD GetVersion();
/// Fills the structure whose dwOSVersionInfoSize is 148 or 156 (the service pack fields only for 156);
/// any other size gives FALSE with ERROR_INVALID_PARAMETER. Code 0 of the profile answers with a platform
/// id the engine does not know.
BOOL GetVersionExA(OSVERSIONINFOA* info);
