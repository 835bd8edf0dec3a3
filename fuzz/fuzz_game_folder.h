// A game folder of the fuzzing process's own, made the current directory while an input runs, for loaders that read fixed names
// ("cfg\init.ini", "cfg\msg_button.ini") the way the game reads them from its folder; and the split of one
// input into the several files such a loader reads together.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/fuzz_file.h"

namespace fuzzfile {

inline std::string& GameFolderPath() {
  static std::string path;
  return path;
}

// ProcessPath(target) as a folder, with a "cfg" folder, made on first use and removed at exit; the per-user data
// folder points into it too, so nothing a loader writes lands in the real one.
inline const std::string& MakeGameFolder(const std::string& target) {
  std::string& path = GameFolderPath();
  if (path.empty()) {
    path = ProcessPath(target, "");
    std::filesystem::create_directories(path + "/cfg");
    std::filesystem::create_directories(path + "/data");
    setenv("XDG_DATA_HOME", (path + "/data").c_str(), 1);
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(GameFolderPath(), ignored);
    });
  }
  return path;
}

// The game folder is the current directory while one of these lives. Only while an input runs: libFuzzer
// writes new corpus entries relative to the directory it was started in. A crash or timeout inside an input
// is written while the game folder is current, so targets that use one call KeepArtifactsInStartFolder.
class InGameFolder {
 public:
  explicit InGameFolder(const std::string& target) : m_Previous(std::filesystem::current_path()) {
    std::filesystem::current_path(MakeGameFolder(target));
  }
  ~InGameFolder() {
    std::error_code ignored;
    std::filesystem::current_path(m_Previous, ignored);
  }
  InGameFolder(const InGameFolder&) = delete;
  InGameFolder& operator=(const InGameFolder&) = delete;

 private:
  std::filesystem::path m_Previous;
};

// For LLVMFuzzerInitialize (which may change the arguments before libFuzzer reads them): adds `flag`, a
// libFuzzer option ("-name=value"), to the command line unless the command line names that option already.
inline void AddFlagUnlessGiven(int* argc, char*** argv, const std::string& flag) {
  const std::string name = flag.substr(0, flag.find('=') + 1);
  for (int i = 1; i < *argc; ++i)
    if (std::string((*argv)[i]).rfind(name, 0) == 0) return;
  static std::deque<std::string> flags;
  static std::deque<std::vector<char*>> lines;
  flags.push_back(flag);
  lines.emplace_back(*argv, *argv + *argc);
  lines.back().push_back(flags.back().data());
  lines.back().push_back(nullptr);
  *argc += 1;
  *argv = lines.back().data();
}

// Unless the command line names an -artifact_prefix, findings go to the folder the target was started in, as
// they would without a game folder, not into the game folder that is removed at exit.
inline void KeepArtifactsInStartFolder(int* argc, char*** argv) {
  AddFlagUnlessGiven(argc, argv, "-artifact_prefix=" + std::filesystem::current_path().string() + "/");
}

// Writes `text` to `name` (a path relative to the game folder); false when it cannot be written.
inline bool WriteText(const std::string& name, const std::string& text) {
  return Write(name, reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

// The input cut at its first count - 1 NUL bytes: count parts, the missing ones empty, the last holding the
// rest (NUL bytes included).
inline std::vector<std::string> Split(const uint8_t* data, size_t size, size_t count) {
  std::vector<std::string> parts(count);
  size_t part = 0;
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0 && part + 1 < count) {
      ++part;
      continue;
    }
    parts[part].push_back(static_cast<char>(data[i]));
  }
  return parts;
}

}  // namespace fuzzfile
