#pragma once
// The debugger output channel. There is no debugger attached here: lines go to standard error (as UTF-8)
// when the environment variable ENGINE_DEBUG_STDERR is set to a nonzero value, and nowhere otherwise.

#include "platform/win_types.h"

/// Takes one Shift-JIS text; never blocks on anything but standard error.
void OutputDebugStringA(LPCSTR text);

namespace platform {
/// Whether OutputDebugStringA copies its lines to standard error (ENGINE_DEBUG_STDERR), so that a caller
/// that also writes its lines there can leave them to it.
bool DebugStringsGoToStderr();
}  // namespace platform
