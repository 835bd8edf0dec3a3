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

/// Where the platform's notices go: lines the run log should hold about something this layer did in the
/// player's place (a message box no one could see, answered with its default button). The engine's debug
/// output, which sits above this layer, registers itself here when the program links it; until then, and
/// with null, a notice goes to standard error and the debugger output. Any thread.
using NoticeWriter = void (*)(const char* text);  // one line of Shift-JIS text, no line feed
void SetNoticeWriter(NoticeWriter writer);
/// Hands one line to the registered writer.
void WriteNotice(const char* text);
}  // namespace platform
