#include "platform/log_file.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "platform/profile.h"
#include "platform/win_process.h"

namespace platform {
namespace {

std::string HostPath(std::string_view enginePath) { return EnginePathToHost(enginePath); }

bool WriteAll(int fd, std::string_view bytes) {
  const char* p = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

bool AppendToTextFile(std::string_view enginePath, std::string_view bytes) {
  int fd = ::open(HostPath(enginePath).c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  bool ok = WriteAll(fd, bytes);
  return ::close(fd) == 0 && ok;
}

bool ReadTextFile(std::string_view enginePath, std::string& bytes) {
  bytes.clear();
  int fd = ::open(HostPath(enginePath).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char buffer[16384];
  bool ok = true;
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof(buffer));
    if (n < 0) {
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    if (n == 0) break;
    bytes.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  return ok;
}

}  // namespace platform
