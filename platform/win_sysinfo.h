#pragma once
// Memory status and the display device, as the system report prints them.

#include "platform/win_types.h"

/// The 32-bit layout: every figure is a DWORD of bytes, so anything above 4 GiB - 1 reads 0xFFFFFFFF, as
/// the call reports on a 32-bit system with more memory than it can count.
struct MEMORYSTATUS {
  DWORD dwLength;
  DWORD dwMemoryLoad;  // percent of physical memory in use
  DWORD dwTotalPhys;
  DWORD dwAvailPhys;
  DWORD dwTotalPageFile;
  DWORD dwAvailPageFile;
  DWORD dwTotalVirtual;  // the 2 GiB user address space of a 32-bit process (0x7FFE0000)
  DWORD dwAvailVirtual;  // that space less what this process has mapped
};

/// Physical figures from the system (MemTotal and MemAvailable); the page file is the swap space.
void GlobalMemoryStatus(MEMORYSTATUS* status);

struct DISPLAY_DEVICEA {
  DWORD cb;  // the caller sets sizeof(DISPLAY_DEVICEA)
  CHAR DeviceName[32];
  CHAR DeviceString[128];
  DWORD StateFlags;
  CHAR DeviceID[128];
  CHAR DeviceKey[128];
};

constexpr DWORD DISPLAY_DEVICE_ATTACHED_TO_DESKTOP = 0x1;
constexpr DWORD DISPLAY_DEVICE_PRIMARY_DEVICE = 0x4;

/// Device 0 of a null adapter name is the one display: DeviceName "\\.\DISPLAY1", DeviceString the name
/// of the video driver that shows the window ("offscreen" without one). Any other index gives FALSE.
BOOL EnumDisplayDevicesA(LPCSTR device, DWORD index, DISPLAY_DEVICEA* out, DWORD flags);
