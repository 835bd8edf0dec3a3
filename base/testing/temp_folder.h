#pragma once
// A fresh folder below the system's temporary folder for one test, removed with everything in it at the end.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

namespace enginetest {

class TempFolder {
 public:
  TempFolder() {
    std::random_device random;
    for (;;) {
      m_path = std::filesystem::temp_directory_path() / ("enginetest-" + std::to_string(random()));
      if (std::filesystem::create_directory(m_path)) break;
    }
  }
  ~TempFolder() {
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
  std::filesystem::path m_path;
};

}  // namespace enginetest
