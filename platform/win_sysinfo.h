#pragma once
// Memory status and the display device, as the system report prints them.

#include "platform/win_types.h"

/// Byte counts are SIZE_T, pointer-sized as on 64-bit Windows, so a machine with more than 4 GiB reports
/// its real figures (the structure is never stored).
using SIZE_T = size_t;  // as platform/win_mapping.h
struct MEMORYSTATUS {
  DWORD dwLength;
  DWORD dwMemoryLoad;  // percent of physical memory in use
  SIZE_T dwTotalPhys;
  SIZE_T dwAvailPhys;
  SIZE_T dwTotalPageFile;
  SIZE_T dwAvailPageFile;
  SIZE_T dwTotalVirtual;  // the 2 GiB user address space the engine was written for (0x7FFE0000)
  SIZE_T dwAvailVirtual;  // that space less what this process has mapped, at least 0
};

/// Physical figures from the system (MemTotal and MemAvailable); the page file is the swap space.
void GlobalMemoryStatus(MEMORYSTATUS* status);

/// One display adapter as the report names it; only DeviceName and DeviceString are read.
struct DISPLAY_DEVICEA {
  DWORD cb;  // the caller sets sizeof(DISPLAY_DEVICEA)
  CHAR DeviceName[32];
  CHAR DeviceString[128];
  DWORD StateFlags;
  CHAR DeviceID[128];
  CHAR DeviceKey[128];
};

// StateFlags of the one display: it shows the desktop and is the primary one.
constexpr DWORD DISPLAY_DEVICE_ATTACHED_TO_DESKTOP = 0x1;
constexpr DWORD DISPLAY_DEVICE_PRIMARY_DEVICE = 0x4;

/// Device 0 of a null adapter name is the one display: DeviceName "\\.\DISPLAY1", DeviceString the name
/// of the video driver that shows the window ("offscreen" without one). Any other index gives FALSE.
BOOL EnumDisplayDevicesA(LPCSTR device, DWORD index, DISPLAY_DEVICEA* out, DWORD flags);
