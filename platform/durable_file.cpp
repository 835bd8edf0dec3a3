/*
 * Swaps a file's contents by way of a temporary neighbour, and sweeps up neighbours that an
 * interrupted swap left behind. In the swap each step runs only if the ones before it succeeded,
 * and a single flag carries the outcome to the cleanup at the end. The sweep walks the translated
 * folder with POSIX calls while building the matching engine path alongside, because its callback
 * expects engine names.
 */
#include "platform/durable_file.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <vector>

#include "platform/path_translation.h"
#include "platform/text_encoding.h"
#include "platform/win_file.h"

namespace platform {
namespace {

// A name that is only ".tmp" does not count, since something must precede the suffix: "a.TMP" has
// 5 characters and matches, ".tmp" has 4 and does not.
bool EndsWithTmp(const std::string& name) {
  if (name.size() <= 4) return false;
  std::string tail = name.substr(name.size() - 4);
  std::transform(tail.begin(), tail.end(), tail.begin(), [](unsigned char c) { return std::tolower(c); });
  return tail == ".tmp";
}

// Size 0 succeeds without touching `data`, which is why a null pointer is accepted for an empty
// file. A short write counts as failure.
bool WriteEverything(HANDLE file, const void* data, size_t size) {
  const auto* p = static_cast<const uint8_t*>(data);
  // WriteFile counts in 32 bits; larger contents go in pieces.
  constexpr size_t kPiece = 1u << 30;
  while (size > 0) {
    // With 2.5 GiB this gives parts of 1, 1 and 0.5 GiB.
    const DWORD part = static_cast<DWORD>(std::min(size, kPiece));
    DWORD written = 0;
    if (!WriteFile(file, p, part, &written, nullptr) || written != part) return false;
    p += part;
    size -= part;
  }
  return true;
}

}  // namespace

std::string TemporaryNameFor(std::string_view enginePath) { return std::string(enginePath) + ".tmp"; }

bool ReplaceFileDurably(std::string_view enginePath, const void* data, size_t size, std::string_view temporaryPath,
                        const std::function<void()>& beforeReplace) {
  if (enginePath.empty() || (data == nullptr && size != 0)) return false;
  const std::string target(enginePath);
  const std::string temporary = temporaryPath.empty() ? TemporaryNameFor(enginePath) : std::string(temporaryPath);
  HANDLE file = CreateFileA(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                            nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  bool ok = WriteEverything(file, data, size) && FlushFileBuffers(file);
  // CloseHandle stands first so that the handle is closed even after a failed write; the rename
  // and the delete below come only after that.
  ok = CloseHandle(file) && ok;
  if (ok && beforeReplace) beforeReplace();
  // WRITE_THROUGH syncs the folder after the rename, so the new name itself survives a power loss.
  ok = ok && MoveFileExA(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
  if (!ok) DeleteFileA(temporary.c_str());
  return ok;
}

namespace {

// The engine's own folders are shallow; the depth limit only guards against a pathological tree.
constexpr int kMaxFolderDepth = 8;

// Names are gathered first and acted on after closedir, so the listing isn't changed while being
// read and no directory stays open during recursion. The starting folder is depth 0, so folders up
// to eight levels below it are scanned.
int RemoveStaleBelow(const std::string& folder, const std::string& engineFolder, int depth,
                     const std::function<bool(const std::string&)>& putBack) {
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return 0;
  std::vector<std::string> stale, folders;
  while (dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    const std::string path = folder + "/" + name;
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) continue;  // links are never followed
    if (S_ISREG(st.st_mode) && EndsWithTmp(name)) stale.push_back(name);
    else if (S_ISDIR(st.st_mode) && depth < kMaxFolderDepth) folders.push_back(name);
  }
  closedir(dir);
  int dealt = 0;
  bool removed = false;
  for (const std::string& name : stale) {
    // Disk names are UTF-8, engine paths Shift-JIS, hence the conversion here but not for unlink.
    if (putBack && putBack(engineFolder + "\\" + Utf8ToSjis(name))) {
      ++dealt;
    } else if (::unlink((folder + "/" + name).c_str()) == 0) {
      ++dealt;
      removed = true;
    }
  }
  if (removed) ForgetDirectoryListing(folder);
  for (const std::string& name : folders)
    dealt += RemoveStaleBelow(folder + "/" + name, engineFolder + "\\" + Utf8ToSjis(name), depth + 1, putBack);
  return dealt;
}

}  // namespace

int RemoveStaleTemporaryFiles(std::string_view engineFolder,
                              const std::function<bool(const std::string& enginePath)>& putBack) {
  const std::string folder = TranslatePath(engineFolder);
  // An empty translation counts as nothing to remove.
  return folder.empty() ? 0 : RemoveStaleBelow(folder, std::string(engineFolder), 0, putBack);
}

}  // namespace platform
