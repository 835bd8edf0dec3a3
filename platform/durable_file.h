#pragma once
// The one way every writer of the engine replaces a whole file (saves, pictures, reports, the run log): the
// new contents go to a temporary file beside the target, are pushed to the disk, and are renamed over the
// target with the folder synced after the rename. A reader, a crash or a power loss then finds either the
// old file or the complete new one, never a mixture; a save reported done stays done.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace platform {

/// The temporary name used beside `enginePath` by ReplaceFileDurably: "<path>.tmp".
std::string TemporaryNameFor(std::string_view enginePath);

/// Replaces (or creates) the file at `enginePath` with `size` bytes from `data`: writes `temporaryPath`
/// (by default "<path>.tmp"), flushes it to the disk, renames it over the target and syncs the folder.
/// False on any failure, with the temporary file removed and any old file left as it was. The folder must
/// exist. Goes through CreateFileA, WriteFile, FlushFileBuffers and MoveFileExA, so their failure points
/// reach it. `beforeReplace`, when given, runs once the new contents are on the disk, just before they
/// take the target's name (a file that belongs with the old contents can leave first); not at all when the
/// contents could not be written.
bool ReplaceFileDurably(std::string_view enginePath, const void* data, size_t size,
                        std::string_view temporaryPath = {}, const std::function<void()>& beforeReplace = {});

/// Removes the temporary files that replacements interrupted by a crash left in `engineFolder` and its
/// sub-folders (regular files named "*.tmp", any letter case; links are not followed). Call it before
/// anything in the folder is written, with no other instance of the program running. `putBack`, when given,
/// sees each one first, by its engine path (`engineFolder`, then '\' and the names below it): one that it
/// puts back where it belongs (it returns true) is left to it. Returns how many were removed or put back.
int RemoveStaleTemporaryFiles(std::string_view engineFolder,
                              const std::function<bool(const std::string& enginePath)>& putBack = {});

}  // namespace platform
