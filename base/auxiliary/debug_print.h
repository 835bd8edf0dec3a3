#pragma once
// The engine's one output channel for failure and trace lines.

#include <functional>

namespace VuskGameSDK4th::Base::Auxiliary {

/// printf-style; at most 1024 characters are formatted (the rest is cut) and one trailing line feed is
/// removed before the text reaches DebugOutput. True when the text was handed on.
bool DebugPrint(const char* format, ...) __attribute__((format(printf, 1, 2)));
/// As DebugPrint, but only while the debug window is enabled ("DebugMode" nonzero); false otherwise.
bool DebugModePrint(const char* format, ...) __attribute__((format(printf, 1, 2)));
/// The sink: takes the finished text unchanged.
void DebugOutput(const char* text);
/// True once the debug window was enabled.
bool IsDebugWindowEnabled();
/// Switches the run log "log.txt" on for the rest of the run (lines before this go nowhere): keeps the
/// last ten runs of the existing log and writes this run's stamp. False when the log cannot be written
/// (the data folder can be neither made nor written): the run goes on without it.
bool EnableDebugLog();
/// Opens the debug window's list of lines.
void EnableDebugWindow();
/// Empties the debug window's list when the window is enabled; nothing otherwise.
void ClearDebugWindow();

/// Test seam: every text reaching DebugOutput is also passed to the observer (any thread, under the
/// output lock). An empty function removes it.
void SetDebugOutputObserver(std::function<void(const char*)> observer);

}  // namespace VuskGameSDK4th::Base::Auxiliary
