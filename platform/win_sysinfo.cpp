#include "platform/win_sysinfo.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/user_internal.h"

namespace {

// A "Key: value kB" line of /proc/meminfo or /proc/self/status in bytes; 0 when missing.
unsigned long long ReadKilobytes(const char* file, const char* key) {
  std::ifstream in(file);
  std::string line;
  const size_t keyLength = std::strlen(key);
  while (std::getline(in, line)) {
    if (line.compare(0, keyLength, key) != 0 || line.size() <= keyLength || line[keyLength] != ':') continue;
    std::istringstream fields(line.substr(keyLength + 1));
    unsigned long long kilobytes = 0;
    fields >> kilobytes;
    return kilobytes * 1024ull;
  }
  return 0;
}

}  // namespace

void GlobalMemoryStatus(MEMORYSTATUS* status) {
  if (!status) return;
  const unsigned long long total = ReadKilobytes("/proc/meminfo", "MemTotal");
  const unsigned long long avail = ReadKilobytes("/proc/meminfo", "MemAvailable");
  const unsigned long long swapTotal = ReadKilobytes("/proc/meminfo", "SwapTotal");
  const unsigned long long swapFree = ReadKilobytes("/proc/meminfo", "SwapFree");
  const unsigned long long mapped = ReadKilobytes("/proc/self/status", "VmSize");
  constexpr unsigned long long kUserSpace = 0x7FFE0000ull;
  status->dwLength = sizeof(MEMORYSTATUS);
  status->dwMemoryLoad = total ? static_cast<DWORD>((total - std::min(avail, total)) * 100 / total) : 0;
  status->dwTotalPhys = static_cast<SIZE_T>(total);
  status->dwAvailPhys = static_cast<SIZE_T>(avail);
  status->dwTotalPageFile = static_cast<SIZE_T>(swapTotal);
  status->dwAvailPageFile = static_cast<SIZE_T>(swapFree);
  status->dwTotalVirtual = static_cast<SIZE_T>(kUserSpace);
  status->dwAvailVirtual = static_cast<SIZE_T>(kUserSpace - std::min(mapped, kUserSpace));
}

BOOL EnumDisplayDevicesA(LPCSTR device, DWORD index, DISPLAY_DEVICEA* out, DWORD) {
  if (device || index != 0 || !out || out->cb < sizeof(DISPLAY_DEVICEA)) return FALSE;
  const DWORD cb = out->cb;
  std::memset(out, 0, sizeof(DISPLAY_DEVICEA));
  out->cb = cb;
  std::snprintf(out->DeviceName, sizeof(out->DeviceName), "%s", "\\\\.\\DISPLAY1");
  std::snprintf(out->DeviceString, sizeof(out->DeviceString), "%s", platform::user::DisplayDeviceName().c_str());
  out->StateFlags = DISPLAY_DEVICE_ATTACHED_TO_DESKTOP | DISPLAY_DEVICE_PRIMARY_DEVICE;
  return TRUE;
}
