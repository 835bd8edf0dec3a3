#pragma once
// Facts about the machine and the moment: local time, the Windows version, rectangles, texture memory,
// the processor's features and clock.

#include "platform/win_types.h"

namespace VuskGameSDK4th::Base::Auxiliary {

/// The local date and time; the year in full, the month 1 to 12. False when the time cannot be converted.
bool GetLocalDateTime(int& year, int& month, int& day, int& hour, int& minute, int& second);

/// True on the NT family.
bool IsWindowsNT();
/// The engine's version code (0 unknown, 1 Win32s or an unlisted 9x, 2-6 the 9x editions, 7 NT 4, 8-10
/// NT 5.0-5.2, 11 NT 6.x, 12 anything newer); `servicePack` gets the service pack major version in the
/// low half and the minor in the high half (0 when the system cannot tell).
int GetOSVersionCode(DWORD& servicePack);
int GetOSVersion();

/// left <= x < right and top <= y < bottom.
bool IsPointInRect(const RECT& rect, const POINT& point);
/// True when the two rectangles share at least one pixel.
bool IsRectIntersect(const RECT& a, const RECT& b);

/// Total and free texture memory in bytes (at most 4 GiB - 1 each). False, with both 0, when the
/// figure is not available.
bool GetAvailableTextureMemory(DWORD& total, DWORD& free);

/// The CCPUID feature bits.
DWORD GetCpuFeatures();
/// The processor clock in MHz, from the time-stamp counter across a sleep of `milliseconds`; 0 for a
/// zero time or a processor without the counter.
DWORD MeasureCpuClock(DWORD milliseconds);
/// Starts MeasureCpuClock(milliseconds) on a thread of its own, so that a start-up that reports the clock
/// later does not stand still for the sleep; MeasuredCpuClock takes the figure. Nothing new is started while
/// a started figure has not been taken.
void StartCpuClockMeasurement(DWORD milliseconds);
/// Waits for a started measurement that nobody took (a start that ended early) and drops its figure, so that
/// its thread has ended before the program does.
void EndCpuClockMeasurement();
/// The figure of a started measurement of the same length (waiting for its end; each is taken once), else
/// MeasureCpuClock(milliseconds) measured now.
DWORD MeasuredCpuClock(DWORD milliseconds);

}  // namespace VuskGameSDK4th::Base::Auxiliary
