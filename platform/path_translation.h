#pragma once
// Engine paths to Linux file names. The data names its files with '\' separators, in any letter case and
// sometimes in Shift-JIS, because it was made on a case-insensitive Windows file system. Every platform call
// that takes a path from the engine passes it through TranslatePath.

#include <string>
#include <string_view>

namespace platform {

/// The Linux name for an engine path: Shift-JIS to UTF-8, '\' to '/', doubled separators collapsed, and each
/// component that does not exist under its exact name matched against its folder's entries ignoring the case
/// of ASCII letters (the first match in byte order when several differ only in case). Components that match
/// nothing are kept as written, so a file about to be created gets the name it was given under its resolved
/// folder. A path beginning with '/' (or '\') is absolute, any other is relative to the current directory.
/// A drive letter ("C:...") names nothing here: the result is empty and every call taking it fails.
std::string TranslatePath(std::string_view enginePath);
/// The same; `missing` (when given) is set when a component was looked for and is not there, so that nothing
/// by that name exists now and the caller need not ask the file system again.
std::string TranslatePath(std::string_view enginePath, bool* missing);

/// Folder listings are cached (checked against the folder's modification time on every use). The calls that
/// change a folder (create, delete, rename) drop its listing at once; this is for the ones that live elsewhere.
void ForgetDirectoryListing(const std::string& linuxFolder);

/// Where an engine path leads on the disk: its Linux name with every symbolic link followed and every "."
/// and ".." resolved (realpath). Empty when nothing is there (or it cannot be resolved).
std::string ResolvedLinuxPath(std::string_view enginePath);
/// The same for a file the platform has open (a HANDLE of CreateFileA), read from the open file itself;
/// empty when the system cannot say (no /proc), where the caller falls back on ResolvedLinuxPath.
std::string ResolvedNameOfHandle(void* file);
/// True when the resolved Linux path `path` lies below the resolved folder `folder` (not the folder itself).
bool IsInsideLinuxFolder(const std::string& path, const std::string& folder);

/// The folder part of a Linux path ("." for a bare name), for ForgetDirectoryListing.
std::string LinuxParentFolder(const std::string& linuxPath);

}  // namespace platform
