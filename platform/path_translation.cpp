#include "platform/path_translation.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstdlib>

#include <map>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/profile.h"
#include "platform/text_encoding.h"

namespace platform {
namespace {

std::string AsciiLower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// One folder's entries by lower-cased name. std::map keeps the names in byte order, so among names that
// differ only in case the first in byte order is found, whatever order readdir gave.
struct Listing {
  struct timespec mtime {};
  dev_t device = 0;
  ino_t inode = 0;
  std::unordered_map<std::string, std::string> byLowerName;
};

class ListingCache {
 public:
  // The entry of `folder` whose lower-cased name is `lowerName`; empty when there is none.
  std::string Find(const std::string& folder, const std::string& lowerName) {
    struct stat st {};
    if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return {};
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_listings.find(folder);
    if (it == m_listings.end() || !Same(it->second, st)) {
      // A game folder holds a few thousand names at most; the cache is bounded so a long run that walks
      // many folders cannot grow it without end.
      if (m_listings.size() >= kMaxFolders) m_listings.clear();
      Listing listing;
      if (!Read(folder, st, &listing)) return {};
      it = m_listings.insert_or_assign(folder, std::move(listing)).first;
    }
    auto found = it->second.byLowerName.find(lowerName);
    return found == it->second.byLowerName.end() ? std::string() : found->second;
  }

  void Forget(const std::string& folder) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_listings.erase(folder);
  }

 private:
  static constexpr size_t kMaxFolders = 512;

  static bool Same(const Listing& listing, const struct stat& st) {
    return listing.device == st.st_dev && listing.inode == st.st_ino && listing.mtime.tv_sec == st.st_mtim.tv_sec &&
           listing.mtime.tv_nsec == st.st_mtim.tv_nsec;
  }

  static bool Read(const std::string& folder, const struct stat& st, Listing* listing) {
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) return false;
    std::map<std::string, std::string> sorted;
    while (struct dirent* entry = readdir(dir)) {
      std::string name = entry->d_name;
      if (name == "." || name == "..") continue;
      sorted.emplace(name, AsciiLower(name));
    }
    closedir(dir);
    for (auto& [name, lower] : sorted) listing->byLowerName.emplace(lower, name);  // first in byte order stays
    listing->mtime = st.st_mtim;
    listing->device = st.st_dev;
    listing->inode = st.st_ino;
    return true;
  }

  std::mutex m_mutex;
  std::unordered_map<std::string, Listing> m_listings;
};

ListingCache& Cache() {
  static ListingCache* cache = new ListingCache;  // never destroyed: file calls may run during exit
  return *cache;
}

bool Exists(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0;
}

}  // namespace

std::string TranslatePath(std::string_view enginePath) { return TranslatePath(enginePath, nullptr); }

std::string TranslatePath(std::string_view enginePath, bool* missing) {
  if (missing != nullptr) *missing = false;
  if (enginePath.size() >= 2 && enginePath[1] == ':' &&
      ((enginePath[0] >= 'A' && enginePath[0] <= 'Z') || (enginePath[0] >= 'a' && enginePath[0] <= 'z')))
    return {};
  // Convert first: in Shift-JIS a second byte may be 0x5C, which UTF-8 never has inside a character.
  std::string utf8 = SjisToUtf8(enginePath);
  for (char& c : utf8)
    if (c == '\\') c = '/';
  if (utf8.empty()) return {};

  const bool absolute = utf8[0] == '/';
  // The components, empty ones (doubled and trailing separators) left out.
  std::vector<std::string_view> components;
  for (size_t pos = 0; pos <= utf8.size();) {
    size_t end = utf8.find('/', pos);
    if (end == std::string::npos) end = utf8.size();
    if (end > pos) components.emplace_back(utf8.data() + pos, end - pos);
    pos = end + 1;
  }
  // The first `known` components are known to be there as written: a path the system resolves has every
  // leading part there too, so the walk below would keep them all as they are. Most requests name a file
  // or its folder exactly, so the whole path and its two nearest folders are tried first, each with one
  // call; past them the walk checks every part.
  constexpr size_t kTries = 3;
  size_t known = components.size();
  // The shortest prefix tried and not there (its component count): the walk need not look for it again.
  size_t absentPrefix = 0;
  std::string prefix;
  for (; known > 0 && known + kTries > components.size(); --known) {
    prefix.clear();
    if (absolute) prefix += '/';
    for (size_t i = 0; i < known; ++i) {
      if (i > 0) prefix += '/';
      prefix += components[i];
    }
    if (Exists(prefix)) break;
    absentPrefix = known;
  }
  if (known + kTries <= components.size()) known = 0;
  std::string result = known > 0 ? std::move(prefix) : std::string(absolute ? "/" : "");
  bool resolving = true;  // once a component is missing, nothing below it can exist
  for (size_t i = known; i < components.size(); ++i) {
    const std::string component(components[i]);
    std::string folder = result.empty() ? std::string(".") : result;
    std::string candidate = (result.empty() || result.back() == '/') ? result + component : result + "/" + component;
    const bool triedAbsent = i == known && i + 1 == absentPrefix;
    if (resolving && component != "." && component != ".." && (triedAbsent || !Exists(candidate))) {
      std::string actual = Cache().Find(folder, AsciiLower(component));
      if (actual.empty()) {
        resolving = false;
        if (missing != nullptr) *missing = true;
      } else {
        candidate = (result.empty() || result.back() == '/') ? result + actual : result + "/" + actual;
      }
    }
    result = std::move(candidate);
  }
  // A trailing separator names the folder itself.
  if (result.empty()) return std::string(absolute ? "/" : ".");
  return result;
}

void ForgetDirectoryListing(const std::string& linuxFolder) { Cache().Forget(linuxFolder); }

std::string ResolvedLinuxPath(std::string_view enginePath) {
  const std::string name = TranslatePath(enginePath);
  if (name.empty() || ShouldFail("ResolvedLinuxPath")) return {};
  char* resolved = realpath(name.c_str(), nullptr);
  if (resolved == nullptr) return {};
  std::string result(resolved);
  std::free(resolved);
  return result;
}

bool IsInsideLinuxFolder(const std::string& path, const std::string& folder) {
  if (folder.empty() || path.empty()) return false;
  if (folder == "/") return path.size() > 1 && path[0] == '/';
  return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/';
}

std::string LinuxParentFolder(const std::string& linuxPath) {
  size_t slash = linuxPath.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return linuxPath.substr(0, slash);
}

}  // namespace platform
