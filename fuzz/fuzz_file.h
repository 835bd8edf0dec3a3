// The file a target loads from disk: one path for each process (several fuzzing processes may share /tmp),
// rewritten with the bytes of every input that takes the disk path.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace fuzzfile {

// "<folder>/<target>.<process id><extension>", the folder in memory (/dev/shm) where there is one: the
// loaders' own writes are synced to the disk (saves, settings), and a disk under load would make a sync
// the most of an input's time. /tmp otherwise. The file goes when the process ends (a run over a corpus, a
// fuzzing session whose time is up): a run leaves nothing behind.
inline std::vector<std::string>& ProcessPaths() {
  static auto* paths = new std::vector<std::string>;  // never destroyed: read at exit
  return *paths;
}

inline std::string ProcessPath(const std::string& target, const std::string& extension) {
  static const std::string folder = access("/dev/shm", W_OK | X_OK) == 0 ? "/dev/shm/" : "/tmp/";
  static const bool removedAtExit = (std::atexit([] {
                                       for (const std::string& path : ProcessPaths()) std::remove(path.c_str());
                                     }),
                                     true);
  (void)removedAtExit;
  ProcessPaths().push_back(folder + target + "." + std::to_string(getpid()) + extension);
  return ProcessPaths().back();
}

// False when the file cannot be written.
inline bool Write(const std::string& path, const uint8_t* data, size_t size) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  if (size != 0) std::fwrite(data, 1, size, f);
  std::fclose(f);
  return true;
}

}  // namespace fuzzfile
