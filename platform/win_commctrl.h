#pragma once
// Common controls and GUI object counts, as start-up and the debug overlay call them.

#include "platform/win_types.h"

/// Registers the common control classes. The engine's only control is its list-box debug window, which
/// needs no registration here: no effect.
void InitCommonControls();

// What GetGuiResources counts: GDI objects or USER objects.
constexpr DWORD GR_GDIOBJECTS = 0;
constexpr DWORD GR_USEROBJECTS = 1;
/// The number of GDI or USER objects the process holds (the engine passes the current-process pseudo
/// handle). Nothing here lives in such objects: always 0, which the engine also shows on systems that
/// cannot count them.
DWORD GetGuiResources(HANDLE process, DWORD flags);
