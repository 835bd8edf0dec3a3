#pragma once
// The program's start-up and shutdown sequence around the application object.

#include <functional>

/// Builds the start-up object; ends with exit code 1 and a message (a message box and standard error) when
/// "cfg\init.ini" is missing, unreadable or names no window size, or when the instance lock cannot be
/// made; ends quietly when another instance of the program (or of the game named by "AppName") runs; warns
/// when the data folder cannot be written (no run log, no saves) and goes on; switches the run log on (and the debug window with "DebugMode"), starts the
/// application through `startApplication` and waits until every engine thread has ended. When the
/// application could not start, every engine thread is stopped first: nothing else would end them, and a
/// process left waiting would keep both instance mutexes, so every later start would take itself for a
/// second instance. Returns the process exit code.
int RunProgram(const std::function<bool()>& startApplication);

/// The whole program: the blend tables and the sound frame registered, then RunProgram with the game's
/// application. `dataFolder` (tests) names the game folder to play from instead of the program's own.
int RunGame(const char* dataFolder = nullptr);
