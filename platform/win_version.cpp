#include "platform/win_version.h"

#include <cstring>

#include "platform/profile.h"

namespace {

struct VersionAnswer {
  DWORD platformId;
  DWORD major;
  DWORD minor;
  DWORD build;
  const char* csd;  // szCSDVersion; its second character marks the 9x editions
};

// One system per code of the engine's version table.
VersionAnswer AnswerFor(uint32_t code) {
  switch (code) {
    case 1: return {VER_PLATFORM_WIN32s, 3, 10, 0, ""};
    case 2: return {VER_PLATFORM_WIN32_WINDOWS, 4, 0, 950, ""};
    case 3: return {VER_PLATFORM_WIN32_WINDOWS, 4, 0, 1111, " C"};
    case 4: return {VER_PLATFORM_WIN32_WINDOWS, 4, 10, 1998, ""};
    case 5: return {VER_PLATFORM_WIN32_WINDOWS, 4, 10, 2222, " A"};
    case 6: return {VER_PLATFORM_WIN32_WINDOWS, 4, 90, 3000, ""};
    case 7: return {VER_PLATFORM_WIN32_NT, 4, 0, 1381, ""};
    case 8: return {VER_PLATFORM_WIN32_NT, 5, 0, 2195, ""};
    case 9: return {VER_PLATFORM_WIN32_NT, 5, 1, 2600, ""};
    case 10: return {VER_PLATFORM_WIN32_NT, 5, 2, 3790, ""};
    case 11: return {VER_PLATFORM_WIN32_NT, 6, 1, 7601, ""};
    case 12: return {VER_PLATFORM_WIN32_NT, 10, 0, 19045, ""};
    default: return {3, 0, 0, 0, ""};  // a platform id the engine's table does not know
  }
}

}  // namespace

DWORD GetVersion() {
  VersionAnswer a = AnswerFor(platform::GetProfile().windowsVersionCode);
  DWORD version = a.major | (a.minor << 8);
  // The 9x family and Win32s have the high bit set; every other platform answers like NT.
  if (a.platformId == VER_PLATFORM_WIN32s || a.platformId == VER_PLATFORM_WIN32_WINDOWS)
    return version | 0x80000000u;
  return version | ((a.build & 0x7FFF) << 16);
}

BOOL GetVersionExA(OSVERSIONINFOA* info) {
  if (!info || (info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOA) &&
                info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOEXA))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  VersionAnswer a = AnswerFor(platform::GetProfile().windowsVersionCode);
  info->dwMajorVersion = a.major;
  info->dwMinorVersion = a.minor;
  info->dwBuildNumber = a.build;
  info->dwPlatformId = a.platformId;
  std::memset(info->szCSDVersion, 0, sizeof info->szCSDVersion);
  std::strncpy(info->szCSDVersion, a.csd, sizeof info->szCSDVersion - 1);
  if (info->dwOSVersionInfoSize == sizeof(OSVERSIONINFOEXA)) {
    auto* ex = reinterpret_cast<OSVERSIONINFOEXA*>(info);
    ex->wServicePackMajor = 0;
    ex->wServicePackMinor = 0;
    ex->wSuiteMask = 0;
    ex->wProductType = 1;  // a workstation
    ex->wReserved = 0;
  }
  return TRUE;
}
