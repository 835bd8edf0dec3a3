#pragma once
// Kernel synchronisation: critical sections (more to come: events, mutexes, waits).

#include "platform/win_types.h"

/// A recursive lock owned by one thread at a time. The engine keeps its own entry count on top and only
/// ever leaves a section that the calling thread entered.
struct CRITICAL_SECTION {
  void* impl;
};
using LPCRITICAL_SECTION = CRITICAL_SECTION*;

void InitializeCriticalSection(LPCRITICAL_SECTION section);
/// Blocks until the calling thread owns the section; a thread that owns it may enter again.
void EnterCriticalSection(LPCRITICAL_SECTION section);
BOOL TryEnterCriticalSection(LPCRITICAL_SECTION section);
void LeaveCriticalSection(LPCRITICAL_SECTION section);
void DeleteCriticalSection(LPCRITICAL_SECTION section);
