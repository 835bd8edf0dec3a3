#include "base/file/file_path.h"

#include <vector>

#include "platform/path_translation.h"

namespace VuskGameSDK4th::Base::File::FilePath {

bool IsLeadByte(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

namespace {

// Calls f(index) for each single-byte character; double-byte characters are stepped over whole.
template <class F>
void ForEachSingleByte(std::string_view s, F f) {
  for (size_t i = 0; i < s.size(); ++i) {
    if (IsLeadByte(static_cast<unsigned char>(s[i]))) {
      ++i;
      continue;
    }
    f(i);
  }
}

// Index of the last single-byte character equal to c, or npos.
size_t FindLast(std::string_view s, char c) {
  size_t found = std::string_view::npos;
  ForEachSingleByte(s, [&](size_t i) {
    if (s[i] == c) found = i;
  });
  return found;
}

}  // namespace

std::string ToLower(std::string_view path) {
  std::string out(path);
  ForEachSingleByte(out, [&](size_t i) {
    if (out[i] >= 'A' && out[i] <= 'Z') out[i] = static_cast<char>(out[i] - 'A' + 'a');
  });
  return out;
}

std::string SlashToBackslash(std::string_view path) {
  std::string out(path);
  ForEachSingleByte(out, [&](size_t i) {
    if (out[i] == '/') out[i] = '\\';
  });
  return out;
}

std::string BackslashToSlash(std::string_view path) {
  std::string out(path);
  ForEachSingleByte(out, [&](size_t i) {
    if (out[i] == '\\') out[i] = '/';
  });
  return out;
}

std::string CollapseBackslashes(std::string_view path) {
  std::string out;
  out.reserve(path.size());
  bool previousBackslash = false;
  for (size_t i = 0; i < path.size(); ++i) {
    const char c = path[i];
    if (IsLeadByte(static_cast<unsigned char>(c))) {
      out += c;
      if (i + 1 < path.size()) out += path[++i];
      previousBackslash = false;
      continue;
    }
    if (c == '\\' && previousBackslash && i >= 2) continue;
    out += c;
    previousBackslash = c == '\\';
  }
  return out;
}

std::string Normalize(std::string_view path) { return CollapseBackslashes(SlashToBackslash(path)); }

bool IsAbsolutePath(std::string_view path) {
  if (path.empty()) return false;
  if (path[0] == '\\' || path[0] == '/') return true;
  bool colon = false;
  ForEachSingleByte(path, [&](size_t i) { colon = colon || path[i] == ':'; });
  return colon;
}

std::string GetFullPath(std::string_view path) {
  if (path.empty()) return {};
  std::string joined = Normalize(path);
  if (!IsAbsolutePath(joined)) joined = Normalize(platform::GetCurrentEngineDirectory() + "\\" + joined);
  // Resolve "." and ".." so that a request cannot step out of a folder unnoticed.
  std::vector<std::string> parts;
  size_t start = 0;
  std::string prefix;
  if (joined.rfind("\\\\", 0) == 0) {
    prefix = "\\\\";
    start = 2;
  } else if (joined[0] == '\\') {
    prefix = "\\";
    start = 1;
  }
  std::string current;
  auto flush = [&] {
    if (current == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!current.empty() && current != ".") {
      parts.push_back(current);
    }
    current.clear();
  };
  for (size_t i = start; i < joined.size(); ++i) {
    if (IsLeadByte(static_cast<unsigned char>(joined[i])) && i + 1 < joined.size()) {
      current += joined[i];
      current += joined[++i];
    } else if (joined[i] == '\\') {
      flush();
    } else {
      current += joined[i];
    }
  }
  flush();
  std::string out = prefix;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) out += '\\';
    out += parts[i];
  }
  return out;
}

std::string GetParentPath(std::string_view path) {
  std::string p = Normalize(path);
  size_t found = std::string::npos;
  ForEachSingleByte(p, [&](size_t i) {
    if (p[i] == '\\' && i > 0 && p[i - 1] != '\\' && i + 1 < p.size()) found = i;
  });
  // A trailing backslash does not count: drop it first so "C:\a\" has the parent "C:".
  if (found == std::string::npos && !p.empty() && p.back() == '\\' && p.size() > 1) {
    std::string trimmed = p.substr(0, p.size() - 1);
    ForEachSingleByte(trimmed, [&](size_t i) {
      if (trimmed[i] == '\\' && i > 0 && trimmed[i - 1] != '\\') found = i;
    });
  }
  return found == std::string::npos ? p : p.substr(0, found);
}

void SplitDirectory(std::string_view path, std::string* folder, std::string* fileName) {
  std::string p = Normalize(path);
  size_t slash = FindLast(p, '\\');
  if (slash == std::string::npos) {
    folder->clear();
    *fileName = p;
    return;
  }
  *fileName = p.substr(slash + 1);
  // The folder keeps a backslash that has nothing before it (the root).
  *folder = slash == 0 ? p.substr(0, 1) : p.substr(0, slash);
}

void SplitFileName(std::string_view path, std::string* baseName, std::string* extension) {
  std::string folder, file;
  SplitDirectory(path, &folder, &file);
  size_t dot = FindLast(file, '.');
  if (dot == std::string::npos) {
    *baseName = file;
    extension->clear();
  } else {
    *baseName = file.substr(0, dot);
    *extension = file.substr(dot + 1);
  }
}

bool IsBelow(std::string_view path, std::string_view root) {
  std::string p = ToLower(Normalize(path)), r = ToLower(Normalize(root));
  while (r.size() > 1 && r.back() == '\\') r.pop_back();
  if (r == "\\") return p.size() > 1 && p[0] == '\\';
  return p.size() > r.size() + 1 && p.compare(0, r.size(), r) == 0 && p[r.size()] == '\\';
}

}  // namespace VuskGameSDK4th::Base::File::FilePath
