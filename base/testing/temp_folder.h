#pragma once
// A fresh folder below the system's temporary folder for one test, removed with everything in it at the end.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "base/file/file_impl.h"
#include "base/testing/file_hooks.h"

namespace enginetest {

/// A tag unique to this test run, for fixed folder and mutex names. Other checkouts on the machine run the
/// same tests at the same time, and without it their runs could clear our folders or hold our mutexes. A
/// death-test child runs its test again from the top and must find the same names, so the tag travels to
/// it in the environment.
inline std::string RunTag() {
  static const std::string tag = [] {
    if (const char* inherited = std::getenv("ENGINE_TEST_RUN_TAG")) return std::string(inherited);
    std::string fresh = std::to_string(std::random_device{}());
    setenv("ENGINE_TEST_RUN_TAG", fresh.c_str(), 1);
    return fresh;
  }();
  return tag;
}

/// The bytes of a file; empty when there is no file of that name (nothing, or a folder).
inline std::string ReadFileBytes(const std::filesystem::path& path) {
  if (!std::filesystem::is_regular_file(path)) return std::string();
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class TempFolder {
 public:
  /// Where the folder stands for the file layer: a game folder of the test (its files open by any name,
  /// absolute ones too) or a folder outside the game, whose files no data name may reach.
  enum Kind { kGameFolder, kOutsideTheGame };

  explicit TempFolder(Kind kind = kGameFolder) : m_kind(kind) {
    std::random_device random;
    for (;;) {
      m_path = std::filesystem::temp_directory_path() / ("enginetest-" + std::to_string(random()));
      if (std::filesystem::create_directory(m_path)) break;
    }
    if (m_kind == kGameFolder) VuskGameSDK4th::Base::File::AddGameFolderForTesting(Engine());
  }
  ~TempFolder() {
    if (m_kind == kGameFolder) VuskGameSDK4th::Base::File::RemoveGameFolderForTesting(Engine());
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& Path() const { return m_path; }
  /// The folder as an engine path: '\' separators.
  std::string Engine(const std::string& relative = "") const {
    std::string p = m_path.string();
    if (!relative.empty()) p += "/" + relative;
    for (char& c : p)
      if (c == '/') c = '\\';
    return p;
  }
  void Write(const std::string& relative, const std::string& bytes) const {
    std::filesystem::path p = m_path / relative;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
  }
  std::string Read(const std::string& relative) const {
    std::ifstream in(m_path / relative, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

 private:
  Kind m_kind;
  std::filesystem::path m_path;
};

}  // namespace enginetest
