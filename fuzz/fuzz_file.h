// The file a target loads from disk: one path for each process (several fuzzing processes may share /tmp),
// rewritten with the bytes of every input that takes the disk path.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace fuzzfile {

// "/tmp/<target>.<process id><extension>".
inline std::string ProcessPath(const std::string& target, const std::string& extension) {
  return "/tmp/" + target + "." + std::to_string(getpid()) + extension;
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
