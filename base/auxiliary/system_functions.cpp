#include "base/auxiliary/system_functions.h"

#include <algorithm>
#include <ctime>

#include "base/auxiliary/cpuid.h"
#include "platform/cpu.h"
#include "platform/profile.h"
#include "platform/win_process.h"
#include "platform/win_rect.h"
#include "platform/win_time.h"
#include "platform/win_version.h"

namespace VuskGameSDK4th::Base::Auxiliary {

bool GetLocalDateTime(int& year, int& month, int& day, int& hour, int& minute, int& second) {
  int64_t now = _time64(nullptr);
  struct tm* local = _localtime64(&now);
  if (!local) return false;
  year = local->tm_year + 1900;
  month = local->tm_mon + 1;
  day = local->tm_mday;
  hour = local->tm_hour;
  minute = local->tm_min;
  second = local->tm_sec;
  return true;
}

bool IsWindowsNT() { return GetVersion() < 0x80000000u; }

int GetOSVersionCode(DWORD& servicePack) {
  servicePack = 0;
  OSVERSIONINFOEXA info{};
  info.dwOSVersionInfoSize = sizeof(OSVERSIONINFOEXA);
  auto* plain = reinterpret_cast<OSVERSIONINFOA*>(&info);
  if (GetVersionExA(plain)) {
    servicePack = static_cast<DWORD>(info.wServicePackMajor) | (static_cast<DWORD>(info.wServicePackMinor) << 16);
  } else {
    // Older systems know only the plain structure.
    info.dwOSVersionInfoSize = sizeof(OSVERSIONINFOA);
    if (!GetVersionExA(plain)) return 0;
  }
  const DWORD major = info.dwMajorVersion;
  const DWORD minor = info.dwMinorVersion;
  switch (info.dwPlatformId) {
    case VER_PLATFORM_WIN32s:
      return 1;
    case VER_PLATFORM_WIN32_WINDOWS:
      if (major > 4) return 12;
      if (major < 4) return 1;
      if (minor == 0) return (info.szCSDVersion[1] == 'B' || info.szCSDVersion[1] == 'C') ? 3 : 2;
      if (minor == 10) return info.szCSDVersion[1] == 'A' ? 5 : 4;
      if (minor == 90) return 6;
      return 1;
    case VER_PLATFORM_WIN32_NT:
      if (major <= 4) return 7;
      if (major == 5) return minor == 0 ? 8 : minor == 1 ? 9 : minor == 2 ? 10 : 12;
      if (major == 6) return 11;
      return 12;
    default:
      return 0;
  }
}

int GetOSVersion() {
  DWORD servicePack = 0;
  return GetOSVersionCode(servicePack);
}

bool IsPointInRect(const RECT& rect, const POINT& point) {
  return rect.left <= point.x && point.x < rect.right && rect.top <= point.y && point.y < rect.bottom;
}

bool IsRectIntersect(const RECT& a, const RECT& b) {
  RECT out;
  return IntersectRect(&out, &a, &b) != FALSE;
}

bool GetAvailableTextureMemory(DWORD& total, DWORD& free) {
  // There is no video memory to ask here: the profile states the figure, and the same figure serves as
  // total and free (nothing else competes for it).
  if (platform::ShouldFail("GetAvailableVidMem")) {
    total = free = 0;
    return false;
  }
  uint64_t bytes = std::min<uint64_t>(platform::GetProfile().textureMemoryBytes, 0xFFFFFFFFu);
  total = free = static_cast<DWORD>(bytes);
  return true;
}

DWORD GetCpuFeatures() { return CCPUID::GetInstance().GetFeatures(); }

DWORD MeasureCpuClock(DWORD milliseconds) {
  if (milliseconds == 0) return 0;  // no time, no rate (and no division by zero)
  uint64_t start = platform::ReadTimeStampCounter();
  Sleep(milliseconds);
  uint64_t ticks = platform::ReadTimeStampCounter() - start;
  return static_cast<DWORD>(((ticks * 1000) / milliseconds) / 1000 / 1000);
}

}  // namespace VuskGameSDK4th::Base::Auxiliary
