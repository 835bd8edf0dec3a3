#include "base/file/file_impl.h"

#include <map>
#include <mutex>
#include <set>
#include <vector>

#include "base/auxiliary/debug_print.h"
#include "base/auxiliary/path_functions.h"
#include "base/auxiliary/string_functions.h"
#include "base/file/file_pool.h"
#include "base/file/find_file.h"
#include "base/file/normal_file.h"
#include "base/file/zip_archive_file.h"
#include "base/file/zip_single_file.h"
#include "platform/path_translation.h"
#include "platform/win_process.h"

namespace VuskGameSDK4th::Base::File {

namespace {

// No system dialog for an empty drive while a lookup runs; the previous mode comes back at the end.
class NonErrMes {
 public:
  NonErrMes() : m_Previous(SetErrorMode(SEM_FAILCRITICALERRORS)) {}
  ~NonErrMes() { SetErrorMode(m_Previous); }
  NonErrMes(const NonErrMes&) = delete;
  NonErrMes& operator=(const NonErrMes&) = delete;

 private:
  UINT m_Previous;
};

std::string Normalize(const std::string& path) {
  return Auxiliary::CollapseBackslashes(Auxiliary::SlashToBackslash(path));
}

// "." and ".." resolved, so that the walk below sees where a request really lies.
std::string ResolveDots(const std::string& path) {
  std::vector<std::string> parts;
  std::string prefix, current;
  size_t i = 0;
  if (path.rfind("\\\\", 0) == 0) {
    prefix = "\\\\";
    i = 2;
  } else if (!path.empty() && path[0] == '\\') {
    prefix = "\\";
    i = 1;
  }
  auto flush = [&] {
    if (current == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!current.empty() && current != ".") {
      parts.push_back(current);
    }
    current.clear();
  };
  for (; i < path.size(); ++i) {
    if (Auxiliary::IsSJISLeadByte(static_cast<unsigned char>(path[i])) && i + 1 < path.size()) {
      current += path[i];
      current += path[++i];
    } else if (path[i] == '\\') {
      flush();
    } else {
      current += path[i];
    }
  }
  flush();
  std::string out = prefix;
  for (size_t k = 0; k < parts.size(); ++k) out += (k ? "\\" : "") + parts[k];
  return out;
}

// True when `path` lies strictly below the folder `root` (letter case of ASCII letters ignored, as the
// data's file system did).
bool IsBelow(const std::string& path, const std::string& root) {
  std::string p = Auxiliary::StringToLower(path), r = Auxiliary::StringToLower(root);
  while (r.size() > 1 && r.back() == '\\') r.pop_back();
  if (r == "\\") return p.size() > 1 && p[0] == '\\';
  return p.size() > r.size() + 1 && p.compare(0, r.size(), r) == 0 && p[r.size()] == '\\';
}

// True when `path` is `folder` itself or lies below it; both are full, normalised and dot-free. The folder's
// letters must match exactly: the prefix is the folder's real name, and only below it does the file layer
// match letters ignoring their case.
bool IsInsideFolder(const std::string& path, std::string folder) {
  while (folder.size() > 1 && folder.back() == '\\') folder.pop_back();
  if (folder.empty()) return false;
  if (folder == "\\") return !path.empty() && path[0] == '\\';
  return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '\\';
}

std::mutex& DataRootMutex() {
  static std::mutex mutex;
  return mutex;
}
std::string& DataRootValue() {
  static std::string root;
  return root;
}

// The current directory as the system reports it (empty when it cannot).
std::string CurrentDirectory() {
  char local[1024];
  DWORD n = GetCurrentDirectoryA(sizeof local, local);
  if (n < sizeof local) return n == 0 ? std::string() : std::string(local, n);
  std::vector<char> buffer;
  while (n >= buffer.size()) {
    buffer.resize(n);
    n = GetCurrentDirectoryA(static_cast<DWORD>(buffer.size()), buffer.data());
    if (n == 0) return {};
  }
  return std::string(buffer.data(), n);
}

std::vector<std::string>& TestGameFolders() {
  static std::vector<std::string> folders;
  return folders;
}

}  // namespace

// The tests' hooks, declared for them in base/testing/file_hooks.h.
void AddGameFolderForTesting(const std::string& folder) {
  const std::string full = ResolveDots(Normalize(Auxiliary::GetFullPath(folder)));
  std::lock_guard<std::mutex> lock(DataRootMutex());
  TestGameFolders().push_back(full);
}

void RemoveGameFolderForTesting(const std::string& folder) {
  const std::string full = ResolveDots(Normalize(Auxiliary::GetFullPath(folder)));
  std::lock_guard<std::mutex> lock(DataRootMutex());
  std::vector<std::string>& folders = TestGameFolders();
  for (auto it = folders.begin(); it != folders.end(); ++it) {
    if (*it == full) {
      folders.erase(it);
      return;
    }
  }
}

void SetDataRoot(const std::string& root) {
  std::lock_guard<std::mutex> lock(DataRootMutex());
  DataRootValue() = root.empty() ? std::string() : ResolveDots(Auxiliary::GetFullPath(root));
}

std::string GetDataRoot() {
  {
    std::lock_guard<std::mutex> lock(DataRootMutex());
    if (!DataRootValue().empty()) return DataRootValue();
  }
  // The current directory, read on every call (the game or its tests may change it at any time); the last
  // one's resolved form is kept, as resolving it is most of the work.
  const std::string current = CurrentDirectory();
  if (current.empty()) return {};
  struct Last {
    std::mutex mutex;
    std::string current, root;
  };
  static Last* last = new Last;  // never destroyed: files may be opened during exit
  std::lock_guard<std::mutex> lock(last->mutex);
  if (last->current != current || last->root.empty()) {
    last->root = ResolveDots(Auxiliary::GetFullPath(current));
    last->current = current;
  }
  return last->root;
}

bool FindArchivePak(const char* path, std::string* packPath, std::string* innerName) {
  const std::string full = ResolveDots(Normalize(Auxiliary::GetFullPath(path)));
  const std::string root = GetDataRoot();
  std::string p = full;
  for (;;) {
    std::string parent = Auxiliary::GetParentPath(p);
    if (parent == p || !IsBelow(parent, root)) return false;
    std::string candidate = parent + ".pak";
    CFindFile find;
    if (find.Find(candidate.c_str())) {
      *packPath = candidate;
      *innerName = full.substr(parent.size() + 1);
      return true;
    }
    p = parent;
  }
}

CFileImpl::~CFileImpl() { Close(); }

void CFileImpl::SelectSource(const std::string& fullPath) {
  delete m_Impl;
  m_Impl = nullptr;
  CFindFile find;
  if (find.Find(fullPath.c_str())) {
    m_Impl = new CNormalFile;
  } else if (SingleFilePakExists(fullPath.c_str())) {
    m_Impl = new CZipSingleFile;
  } else {
    m_Impl = new CZipArchiveFile;
  }
}

namespace {

// Asks `inside` of each folder data may be read from (full and dot-free, as the engine names them), in the
// order most reads are answered in: the game folder, the tests' folders, then the save folder, which is the
// engine's own (the thumbnails it writes beside the saves are read back as pictures). True at the first that
// answers yes; the later ones are not even named then.
template <typename Inside>
bool InAnyDataFolder(Inside&& inside) {
  if (inside(GetDataRoot())) return true;
  std::vector<std::string> folders;
  {
    std::lock_guard<std::mutex> lock(DataRootMutex());
    folders = TestGameFolders();
  }
  for (const std::string& folder : folders)
    if (inside(folder)) return true;
  return inside(ResolveDots(Normalize(Auxiliary::GetFullPath(Auxiliary::GetUserDataDirectory() + "\\save"))));
}

bool IsOpenableName(const std::string& full) {
  return InAnyDataFolder([&full](const std::string& folder) { return IsInsideFolder(full, folder); });
}

// A folder data may be read from, as the disk has it (every link of its own path followed, so that a game
// folder reached through a link still reads); empty when it is not there. Kept once found: every open asks.
std::string ResolvedFolder(const std::string& engineFolder) {
  static std::mutex mutex;
  static auto* known = new std::map<std::string, std::string>;  // never destroyed: files open during exit
  {
    std::lock_guard<std::mutex> lock(mutex);
    const auto it = known->find(engineFolder);
    if (it != known->end()) return it->second;
  }
  std::string resolved = platform::ResolvedLinuxPath(engineFolder);
  if (resolved.empty()) return resolved;
  std::lock_guard<std::mutex> lock(mutex);
  if (known->size() >= 64) known->clear();  // the tests' folders come and go
  known->emplace(engineFolder, resolved);
  return resolved;
}

// Whether the resolved name lies inside one of the folders data may be read from, each resolved on the disk.
bool IsInsideDataFolders(const std::string& resolved) {
  return InAnyDataFolder(
      [&resolved](const std::string& folder) { return platform::IsInsideLinuxFolder(resolved, ResolvedFolder(folder)); });
}

// True the first time a pack is refused: a pack is looked in at every lookup of a name under its folder.
bool FirstRefusalOfPack(const std::string& packPath) {
  static std::mutex mutex;
  static auto* told = new std::set<std::string>;  // never destroyed: files open during exit
  std::lock_guard<std::mutex> lock(mutex);
  return told->insert(packPath).second;
}

}  // namespace

bool OpenDataFile(CFileWin32& file, const std::string& path, const char* packReader) {
  if (!file.Open(path.c_str())) return false;
  // The name was checked against the folders as written; a link inside them (a game folder unpacked from an
  // archive can carry any) must not lead the read anywhere else. Where the open file really lies decides,
  // and a file the system cannot place is not known to be inside: it is refused as one outside.
  std::string resolved = file.GetResolvedName();
  if (resolved.empty()) resolved = platform::ResolvedLinuxPath(path);
  if (!resolved.empty() && IsInsideDataFolders(resolved)) return true;
  file.Close();
  const char* why = resolved.empty() ? "ファイルの場所が分からないため" : "リンクの先がゲームのフォルダの外にあるため";
  const std::string shown = Auxiliary::PathForPeople(path);
  if (packReader == nullptr)
    Auxiliary::DebugPrint("CFileImpl::Load() %s読みません[%s]", why, shown.c_str());
  else if (FirstRefusalOfPack(path))
    Auxiliary::DebugPrint("%s パック %s は%s使いません", packReader, shown.c_str(), why);
  return false;
}

int CFileImpl::Load(const char* path) {
  Close();
  if (path == nullptr || *path == '\0') return 0;
  NonErrMes noDialogs;
  // Every name read through here comes from data (scripts, tables, saves): none may reach a file outside the
  // game folder, by "..\" or by an absolute path. The name is checked as it will be opened, dots resolved.
  const std::string full = ResolveDots(Normalize(Auxiliary::GetFullPath(path)));
  // Refused as a name that is nowhere: the caller logs its failure as for any missing file.
  if (!IsOpenableName(full)) return 0;
  SelectSource(full);
  // 1: found; -1: a pack holds the folder but not the entry, and no other place is tried; 0: nowhere.
  // Drives of removable media are not searched: there are none here, and data from them could replace the
  // game's scripts.
  const int result = m_Impl != nullptr ? m_Impl->Load(full.c_str()) : 0;
  if (result == 1) return 1;
  Close();
  return 0;
}

bool CFileImpl::Create(const char* path, bool truncate) {
  Close();
  auto* file = new CNormalFile;
  m_Impl = file;
  if (file == nullptr || path == nullptr || *path == '\0' ||
      !file->Create(Auxiliary::GetFullPath(path).c_str(), truncate)) {
    Auxiliary::DebugPrint("error：ファイルの作成に失敗しました。<%s> [CFileImpl::Create()]",
                          Auxiliary::PathForPeople(path ? path : "").c_str());
    Close();
    return false;
  }
  return true;
}

void CFileImpl::Close() {
  if (m_Impl != nullptr) {
    m_Impl->Close();
    delete m_Impl;
  }
  m_Impl = nullptr;
}

uint32_t CFileImpl::Read(void* buffer, uint32_t size, uint32_t count) {
  return m_Impl != nullptr ? m_Impl->Read(buffer, size, count) : 0;
}
uint32_t CFileImpl::Write(const void* buffer, uint32_t size, uint32_t count) {
  return m_Impl != nullptr ? m_Impl->Write(buffer, size, count) : 0;
}
uint32_t CFileImpl::GetSize() { return m_Impl != nullptr ? m_Impl->GetSize() : 0; }
bool CFileImpl::Seek(int32_t offset, int origin) { return m_Impl != nullptr && m_Impl->Seek(offset, origin); }
uint32_t CFileImpl::Tell() { return m_Impl != nullptr ? m_Impl->Tell() : 0; }
void CFileImpl::Rewind() {
  if (m_Impl != nullptr) m_Impl->Rewind();
}
bool CFileImpl::IsOpen() { return m_Impl != nullptr && m_Impl->IsOpen(); }

const uint8_t* CFileImpl::GetMemory() { return m_Impl != nullptr ? m_Impl->GetMemory() : nullptr; }

bool CFileImpl::Flush() {
  auto* normal = dynamic_cast<CNormalFile*>(m_Impl);
  return normal != nullptr && normal->Flush();
}

void CFileImpl::ReturnToPool(CFileImpl* impl) { CFilePool::GetInstance().Return(impl); }

}  // namespace VuskGameSDK4th::Base::File
