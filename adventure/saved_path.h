#pragma once
// File names read back from a save are outside input: the game opens them again on load.

#include <string>

namespace VuskGameSDK4th::GameLibrary {

/// True for a name inside the game's data: not rooted, no drive, no parent step. Shift-JIS aware, so a
/// trail byte 0x5C is never a separator.
bool IsGameDataPath(const std::string& name);

}  // namespace VuskGameSDK4th::GameLibrary
