#pragma once
// The path operations the file layer needs, on engine paths (Shift-JIS, '\' separators). Every scan steps over
// the second byte of a double-byte character, which may be 0x5C or an ASCII letter.

#include <string>
#include <string_view>

namespace VuskGameSDK4th::Base::File::FilePath {

bool IsLeadByte(unsigned char c);
/// ASCII letters lower-cased; both bytes of double-byte characters unchanged.
std::string ToLower(std::string_view path);
std::string SlashToBackslash(std::string_view path);
std::string BackslashToSlash(std::string_view path);
/// A run of backslashes becomes one, except that a leading double backslash stays.
std::string CollapseBackslashes(std::string_view path);
/// SlashToBackslash and CollapseBackslashes.
std::string Normalize(std::string_view path);
/// Rooted at '\' (or '/'), a leading double backslash, or holding a ':'.
bool IsAbsolutePath(std::string_view path);
/// Absolute: normalised, with "." and ".." components resolved; relative: taken from the current directory.
std::string GetFullPath(std::string_view path);
/// Up to (not including) the last backslash that follows another character and is not the last character;
/// the path itself when there is none (the root is its own parent).
std::string GetParentPath(std::string_view path);
/// Folder (without a final backslash after another character) and file name.
void SplitDirectory(std::string_view path, std::string* folder, std::string* fileName);
/// Base name and extension (without its dot) of the last component.
void SplitFileName(std::string_view path, std::string* baseName, std::string* extension);
/// True when `path` lies strictly below the folder `root` (letter case of ASCII letters ignored).
bool IsBelow(std::string_view path, std::string_view root);

}  // namespace VuskGameSDK4th::Base::File::FilePath
