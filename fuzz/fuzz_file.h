// The file a target loads from disk: one path for each process (several fuzzing processes may share /tmp),
// rewritten with the bytes of every input that takes the disk path.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace fuzzfile {

// "<folder>/<target>.<process id><extension>", the folder in memory (/dev/shm) where there is one: the
// loaders' own writes are synced to the disk (saves, settings), and a disk under load would make a sync
// the most of an input's time. /tmp otherwise.
inline std::string ProcessPath(const std::string& target, const std::string& extension) {
  static const std::string folder = access("/dev/shm", W_OK | X_OK) == 0 ? "/dev/shm/" : "/tmp/";
  return folder + target + "." + std::to_string(getpid()) + extension;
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
