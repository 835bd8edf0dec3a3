#pragma once
// Engine paths, folders and the program's places. Engine paths are Shift-JIS with '\' separators ('/' is
// accepted and turned into '\'); the platform layer maps them onto the Linux file system. Here there are
// no drive letters: a path that begins with a separator is absolute and the root "\" is its own parent,
// so a walk up the parents always ends.

#include <functional>
#include <string>

namespace VuskGameSDK4th::Base::Auxiliary {

/// True when the path begins with a separator (the root here), begins with two backslashes, or holds a
/// ':' (a drive); otherwise false, and always false below 2 characters except for "\" and "/".
bool IsAbsolutePath(const std::string& path);
/// "" for ""; an absolute path with '\' separators and doubled backslashes collapsed; a relative path
/// taken from the current directory with "." and ".." resolved; "" when that fails.
std::string GetFullPath(const std::string& path);
/// A path as a person reads it in a box, the log or on standard error: with '/' between its parts, as the
/// system writes its paths (a 0x5C that is the second byte of a double-byte character stays). The text stays
/// Shift-JIS, as every text of the engine; only what people read is written so, never a name a file keeps.
std::string PathForPeople(const std::string& path);
/// The path up to, not including, its last separator that is not the last character. A path without
/// one is its own parent ("C:", "a", "a\"), and so is the root "\"; "\a" has the parent "\".
std::string GetParentPath(const std::string& path);
/// The file name without folder and extension, and the extension without its dot.
void SplitFileName(const std::string& path, std::string& baseName, std::string& extension);
/// The folder (without a final backslash unless it is all there is, like the root "\") and the file name
/// with its extension.
void SplitDirectory(const std::string& path, std::string& folder, std::string& fileName);

/// Creates one folder; true also when it already exists; false for "".
bool CreateOneDirectory(const std::string& path);
/// Creates every missing ancestor of the path, outermost first; true.
bool CreateParentDirectories(const std::string& path);
/// The ancestors, then the folder itself; the result of the last creation.
bool CreateDirectoryTree(const std::string& path);
/// True when the current directory changed.
bool SetCurrentDir(const std::string& path);

/// The program file as a full engine path.
std::string GetModuleFilePath();
/// The folder of the program file.
std::string GetModuleDirectory();
/// The special folder `csidl` (only CSIDL_APPDATA exists); "" when it is unknown.
std::string GetSpecialFolderPath(int csidl);

/// The per-user data folder: the application-data folder, "\", and the configured folder name ("Brenic"
/// when it is empty or unsafe), with doubled backslashes collapsed. Callers create it with
/// CreateDirectoryTree before writing there.
std::string GetUserDataDirectory(const std::string& configuredValue);
/// The same with the "UserDataDirectory" value of the start-up key table, read through the source set
/// below (none set: the default folder name).
std::string GetUserDataDirectory();
/// Connects the no-argument GetUserDataDirectory to the start-up key table; an empty function
/// disconnects it. Safe to call from any thread.
void SetUserDataDirectorySource(std::function<std::string()> source);

}  // namespace VuskGameSDK4th::Base::Auxiliary
