#include "platform/log_file.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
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

// Whatever stands under the name is looked at before it is opened (opening a device may already do
// something), and the open file again after (the name may have changed in between). O_NONBLOCK: a FIFO
// with no other end would otherwise hold the open for good.
constexpr int kOpenFlags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

enum class Opened { kFile, kMissing, kNotAFile, kFailed };

Opened OpenRegular(const std::string& path, int flags, int* fd) {
  *fd = -1;
  struct stat before {};
  if (::stat(path.c_str(), &before) == 0) {
    if (!S_ISREG(before.st_mode)) return Opened::kNotAFile;
  } else if (errno != ENOENT) {
    return Opened::kFailed;
  } else if (!(flags & O_CREAT)) {
    return Opened::kMissing;
  }
  const int opened = ::open(path.c_str(), flags | kOpenFlags, 0644);
  if (opened < 0) return errno == ENOENT ? Opened::kMissing : errno == ENXIO ? Opened::kNotAFile : Opened::kFailed;
  struct stat after {};
  if (::fstat(opened, &after) != 0 || !S_ISREG(after.st_mode)) {
    ::close(opened);
    return Opened::kNotAFile;
  }
  *fd = opened;
  return Opened::kFile;
}

}  // namespace

bool AppendToTextFile(std::string_view enginePath, std::string_view bytes) {
  int fd = -1;
  if (OpenRegular(HostPath(enginePath), O_WRONLY | O_CREAT | O_APPEND, &fd) != Opened::kFile) return false;
  bool ok = WriteAll(fd, bytes);
  return ::close(fd) == 0 && ok;
}

namespace {
// The kept log's descriptor, or -1. Once kept, its number stays: a new log is put under it (dup3), so a
// writer that read the number never writes to another file that took it after a close.
std::atomic<int> g_keptLog{-1};
std::mutex g_keepLock;
}  // namespace

bool KeepLogForLastLines(std::string_view enginePath) {
  int fd = -1;
  if (OpenRegular(HostPath(enginePath), O_WRONLY | O_CREAT | O_APPEND, &fd) != Opened::kFile) return false;
  std::lock_guard<std::mutex> lock(g_keepLock);
  const int kept = g_keptLog.load();
  if (kept < 0) {
    g_keptLog.store(fd);
    return true;
  }
  const bool moved = ::dup3(fd, kept, O_CLOEXEC) == kept;
  ::close(fd);
  return moved;
}

void AppendToKeptLog(const char* line) {
  const int fd = g_keptLog.load();
  if (fd < 0 || line == nullptr) return;
  char end[] = "\r\n";
  iovec parts[2] = {{const_cast<char*>(line), std::strlen(line)}, {end, 2}};
  // One call: appended whole between the lines other writers append.
  while (::writev(fd, parts, 2) < 0 && errno == EINTR) {
  }
}

TextFileRead ReadTextFileTail(std::string_view enginePath, uint64_t maxBytes, std::string& bytes, uint64_t* size) {
  bytes.clear();
  *size = 0;
  int fd = -1;
  switch (OpenRegular(HostPath(enginePath), O_RDONLY, &fd)) {
    case Opened::kFile: break;
    case Opened::kMissing: return TextFileRead::kMissing;
    case Opened::kNotAFile: return TextFileRead::kNotAFile;
    case Opened::kFailed: return TextFileRead::kFailed;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    ::close(fd);
    return TextFileRead::kFailed;
  }
  *size = static_cast<uint64_t>(info.st_size);
  const uint64_t wanted = *size < maxBytes ? *size : maxBytes;
  // Never more than the size seen here, even when the file grows while it is read.
  bytes.resize(static_cast<size_t>(wanted));
  off_t at = static_cast<off_t>(*size - wanted);
  size_t got = 0;
  bool ok = true;
  while (got < bytes.size()) {
    ssize_t n = ::pread(fd, bytes.data() + got, bytes.size() - got, at);
    if (n < 0) {
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    if (n == 0) break;  // cut short while it was read
    got += static_cast<size_t>(n);
    at += n;
  }
  bytes.resize(got);
  ::close(fd);
  return ok ? TextFileRead::kRead : TextFileRead::kFailed;
}

}  // namespace platform
