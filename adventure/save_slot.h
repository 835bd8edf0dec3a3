#pragma once
// A save slot is two files in the per-user save folder: the saved game ("saveNNN.sav") and the picture of
// the screen it was saved at ("saveNNN.bmp"), which the data pages show beside it. Both starts of the game
// write their slots and tell a slot that could not be saved through here, and the settings written at exit
// are told the same way.

#include <functional>
#include <string>

#include "platform/win_types.h"

namespace VuskGameSDK4th::GameLibrary {

/// How a slot's saved game is written: into the save file, running `beforeReplace` once the new file is on
/// the disk and just before it takes the save file's name (CGameData::SaveFile); false when it is not written.
using SaveWriter = std::function<bool(const std::function<void()>& beforeReplace)>;

/// Writes one slot: the saved game (`writeSave` writes `savePath`), then its picture (`writePicture`, none
/// for a slot without one, writes `picturePath`). A save never stands beside an older picture: the slot's
/// picture is moved aside when the new save is ready to take its place and dropped once it has, so a write
/// cut short (a kill, a power loss) leaves the old save with its picture (put back by the next start when the
/// cut came while it was aside), or the new save without one; a save that is not written keeps its picture
/// and gets no new one. False when the save was not written (the slot then holds what it held). A picture
/// that cannot be written leaves the new save without one, with a line in the log.
bool WriteSaveSlot(const std::string& savePath, const std::string& picturePath, const SaveWriter& writeSave,
                   const std::function<bool()>& writePicture);

/// The name the slot's old picture waits under while the save is written ("<picture>.old.tmp"). A write cut
/// short with the picture there leaves it to the next start (TidyDataFolderAtStart).
std::string SetAsidePictureName(const std::string& picturePath);

/// What a start does in the per-user data folder `dataFolder` before anything in it is written (no other
/// instance of the game running): clears up after the writes a kill or a power loss cut short. A slot's
/// picture set aside ("<picture>.old.tmp") goes back to its name when the save beside it (the picture's name
/// with "sav" for "bmp") is not newer than it: the new save never took the old one's place. Otherwise it
/// belongs to no save there and goes, as every other temporary file goes
/// (platform::RemoveStaleTemporaryFiles). Returns how many temporary files were put back or removed.
int TidyDataFolderAtStart(const std::string& dataFolder);

/// Tells the player that slot `slotNumber` (1 for the first) could not be saved into `savePath`: a line in
/// the log, and the warning a lost save gets (TellPlayerOfUnsavedData) over the game's window `owner`. The
/// game goes on.
void TellSlotNotSaved(int slotNumber, const std::string& savePath, HWND owner);

/// How the player learns of something the game could not save (Shift-JIS `text`): the text goes to standard
/// error, for whoever started the game from a terminal, and into a warning box ("警告") over `owner` (none:
/// a box of its own), which the player closes.
void TellPlayerOfUnsavedData(const std::string& text, HWND owner = nullptr);

}  // namespace VuskGameSDK4th::GameLibrary
