#include "base/auxiliary/system_functions.h"

#include <algorithm>
#include <ctime>
#include <future>
#include <mutex>

#include "base/auxiliary/cpuid.h"
#include "base/thread/com_initialize.h"
#include "platform/cpu.h"
#include "platform/ddraw.h"
#include "platform/win_com.h"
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
  total = free = 0;
  // A DirectDraw object made for the question and released after it (this layer knows no window's own);
  // the hardware path first, the emulation as the fallback, as every DirectDraw object of the engine starts.
  if (!Thread::ComInitialize()) return false;
  IDirectDraw7* directDraw = nullptr;
  bool answered = false;
  if (SUCCEEDED(CoCreateInstance(CLSID_DirectDraw, nullptr, CLSCTX_INPROC_SERVER, IID_IDirectDraw7,
                                 reinterpret_cast<void**>(&directDraw)))) {
    if (SUCCEEDED(directDraw->Initialize(nullptr)) || SUCCEEDED(directDraw->Initialize(DDCREATE_EMULATIONONLY))) {
      DDSCAPS2 caps{DDSCAPS_TEXTURE, 0, 0, 0};
      DWORD totalBytes = 0, freeBytes = 0;
      if (SUCCEEDED(directDraw->GetAvailableVidMem(&caps, &totalBytes, &freeBytes))) {
        total = totalBytes;
        free = freeBytes;
        answered = true;
      }
    }
    directDraw->Release();
  }
  Thread::ComUninitialize();
  return answered;
}

DWORD GetCpuFeatures() { return CCPUID::GetInstance().GetFeatures(); }

DWORD MeasureCpuClock(DWORD milliseconds) {
  if (milliseconds == 0) return 0;  // no time, no rate (and no division by zero)
  uint64_t start = platform::ReadTimeStampCounter();
  Sleep(milliseconds);
  uint64_t ticks = platform::ReadTimeStampCounter() - start;
  return static_cast<DWORD>(((ticks * 1000) / milliseconds) / 1000 / 1000);
}

namespace {
std::mutex g_ClockMutex;
std::future<DWORD> g_ClockFigure;  // a started measurement not yet taken
DWORD g_ClockMilliseconds = 0;      // its length
}  // namespace

void StartCpuClockMeasurement(DWORD milliseconds) {
  std::lock_guard<std::mutex> lock(g_ClockMutex);
  if (g_ClockFigure.valid()) return;
  g_ClockMilliseconds = milliseconds;
  g_ClockFigure = std::async(std::launch::async, [milliseconds] { return MeasureCpuClock(milliseconds); });
}

void EndCpuClockMeasurement() {
  std::future<DWORD> started;
  {
    std::lock_guard<std::mutex> lock(g_ClockMutex);
    started = std::move(g_ClockFigure);
  }
  if (started.valid()) started.wait();
}

DWORD MeasuredCpuClock(DWORD milliseconds) {
  std::future<DWORD> started;
  {
    std::lock_guard<std::mutex> lock(g_ClockMutex);
    if (g_ClockFigure.valid() && g_ClockMilliseconds == milliseconds) started = std::move(g_ClockFigure);
  }
  return started.valid() ? started.get() : MeasureCpuClock(milliseconds);
}

}  // namespace VuskGameSDK4th::Base::Auxiliary
