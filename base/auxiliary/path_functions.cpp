#include "base/auxiliary/path_functions.h"

#include <mutex>
#include <vector>

#include "base/auxiliary/debug_print.h"
#include "base/auxiliary/string_functions.h"
#include "platform/win_process.h"
#include "platform/win_shell.h"

namespace VuskGameSDK4th::Base::Auxiliary {
namespace {

constexpr char kDefaultUserDataDirectory[] = "Brenic";

// Positions of the real separators ('\' or '/') of a path; trail bytes are skipped.
std::vector<size_t> SeparatorPositions(const std::string& path) {
  std::vector<size_t> positions;
  for (size_t i = 0; i < path.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(path[i]);
    if (IsSJISLeadByte(c))
      ++i;
    else if (c == '\\' || c == '/')
      positions.push_back(i);
  }
  return positions;
}

std::string Normalize(const std::string& path) { return CollapseBackslashes(SlashToBackslash(path)); }

// The pieces of a path as the C run-time's path splitter gives them: drive ("X:"), folder (up to and
// including the last separator), file name, and extension (from the last dot of the file name on).
struct PathPieces {
  std::string drive, folder, name, extension;
};

PathPieces SplitPieces(const std::string& path) {
  PathPieces pieces;
  size_t start = 0;
  if (path.size() >= 2 && path[1] == ':' && !IsSJISLeadByte(static_cast<unsigned char>(path[0]))) {
    pieces.drive = path.substr(0, 2);
    start = 2;
  }
  std::string rest = path.substr(start);
  std::vector<size_t> separators = SeparatorPositions(rest);
  size_t nameStart = separators.empty() ? 0 : separators.back() + 1;
  pieces.folder = rest.substr(0, nameStart);
  std::string file = rest.substr(nameStart);
  size_t dot = std::string::npos;
  for (size_t i = 0; i < file.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(file[i]);
    if (IsSJISLeadByte(c))
      ++i;
    else if (c == '.')
      dot = i;
  }
  pieces.name = file.substr(0, dot);
  if (dot != std::string::npos) pieces.extension = file.substr(dot);
  return pieces;
}

// A folder name from the start-up file is taken below the application-data folder only; anything that
// could lead out of it (a parent step, a drive, a rooted path) is refused.
bool IsSafeFolderName(const std::string& value) {
  if (value.empty()) return false;
  if (value[0] == '\\' || value[0] == '/') return false;
  size_t start = 0;
  std::vector<size_t> separators = SeparatorPositions(value);
  separators.push_back(value.size());
  for (size_t end : separators) {
    if (value.compare(start, end - start, "..") == 0 && end - start == 2) return false;
    start = end + 1;
  }
  for (size_t i = 0; i < value.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(value[i]);
    if (IsSJISLeadByte(c))
      ++i;
    else if (c == ':')
      return false;
  }
  return true;
}

std::mutex g_sourceMutex;
std::function<std::string()> g_userDataSource;

}  // namespace

bool IsAbsolutePath(const std::string& path) {
  if (!path.empty() && (path[0] == '\\' || path[0] == '/')) return true;  // the Linux root
  if (path.size() < 2) return false;
  for (size_t i = 0; i < path.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(path[i]);
    if (IsSJISLeadByte(c))
      ++i;
    else if (c == ':')
      return true;
  }
  return false;
}

std::string PathForPeople(const std::string& path) { return BackslashToSlash(path); }

std::string GetFullPath(const std::string& path) {
  if (path.empty()) return {};
  if (IsAbsolutePath(path)) return Normalize(path);
  // Linux folders may be deeper than MAX_PATH, so the buffer grows instead of the name being cut.
  std::vector<char> buffer(260);
  for (;;) {
    DWORD n = GetFullPathNameA(path.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
    if (n == 0) return {};
    if (n < buffer.size()) return std::string(buffer.data(), n);
    buffer.resize(n);
  }
}

std::string GetParentPath(const std::string& path) {
  std::string normal = Normalize(path);
  std::vector<size_t> separators = SeparatorPositions(normal);
  while (!separators.empty() && separators.back() + 1 == normal.size()) separators.pop_back();
  if (separators.empty()) return normal;
  size_t last = separators.back();
  // A separator at the very start is the root: "\a" lives in "\", and "\" is its own parent.
  if (last == 0) return normal.substr(0, 1);
  return normal.substr(0, last);
}

void SplitFileName(const std::string& path, std::string& baseName, std::string& extension) {
  PathPieces pieces = SplitPieces(Normalize(path));
  baseName = pieces.name;
  extension = pieces.extension.empty() ? std::string() : pieces.extension.substr(1);
}

void SplitDirectory(const std::string& path, std::string& folder, std::string& fileName) {
  PathPieces pieces = SplitPieces(Normalize(path));
  folder = pieces.drive + pieces.folder;
  // The folder part always ends with a real separator when it is not empty.
  if (folder.size() >= 2 && !pieces.folder.empty()) folder.pop_back();
  fileName = pieces.name + pieces.extension;
}

bool CreateOneDirectory(const std::string& path) {
  if (path.empty()) return false;
  if (CreateDirectoryA(path.c_str(), nullptr)) return true;
  return GetLastError() == ERROR_ALREADY_EXISTS;
}

bool CreateParentDirectories(const std::string& path) {
  std::string parent = GetParentPath(path);
  if (parent != path) {
    CreateParentDirectories(parent);
    CreateOneDirectory(parent);
  }
  return true;
}

bool CreateDirectoryTree(const std::string& path) {
  CreateParentDirectories(path);
  return CreateOneDirectory(path);
}

bool SetCurrentDir(const std::string& path) { return SetCurrentDirectoryA(path.c_str()) != FALSE; }

std::string GetModuleFilePath() {
  std::vector<char> buffer(260);
  for (;;) {
    DWORD n = GetModuleFileNameA(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return {};
    if (n < buffer.size()) return GetFullPath(std::string(buffer.data(), n));
    buffer.resize(buffer.size() * 2);
  }
}

std::string GetModuleDirectory() {
  std::string folder, file;
  SplitDirectory(GetModuleFilePath(), folder, file);
  return folder;
}

std::string GetSpecialFolderPath(int csidl) {
  char path[MAX_PATH] = {};
  if (FAILED(SHGetFolderPathA(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path))) return {};
  return path;
}

std::string GetUserDataDirectory(const std::string& configuredValue) {
  std::string name = configuredValue;
  if (!name.empty() && !IsSafeFolderName(name)) {
    DebugPrint("GetUserDataDirectory() UserDataDirectoryの値が不正なため既定のフォルダを使います: %s",
               name.c_str());
    name.clear();
  }
  if (name.empty()) name = kDefaultUserDataDirectory;
  return CollapseBackslashes(GetSpecialFolderPath(CSIDL_APPDATA) + "\\" + name);
}

std::string GetUserDataDirectory() {
  std::function<std::string()> source;
  {
    std::lock_guard<std::mutex> lock(g_sourceMutex);
    source = g_userDataSource;
  }
  return GetUserDataDirectory(source ? source() : std::string());
}

void SetUserDataDirectorySource(std::function<std::string()> source) {
  std::lock_guard<std::mutex> lock(g_sourceMutex);
  g_userDataSource = std::move(source);
}

}  // namespace VuskGameSDK4th::Base::Auxiliary
