#include "platform/win_process.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <csignal>
#include <fstream>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/kernel_object.h"
#include "platform/path_translation.h"
#include "platform/text_encoding.h"

namespace {

// The fields of the process's status line in /proc from its third (the state) on, in order; empty when
// there is no /proc to ask. The calling process reads its own line through "self", which names it whichever
// process-id namespace /proc was mounted for.
std::vector<std::string> StatusFields(pid_t pid) {
  std::ifstream stat(pid == getpid() ? std::string("/proc/self/stat") : "/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return {};
  // The fields follow the command name, which is in parentheses and may itself hold blanks or ')'.
  const size_t close = line.rfind(')');
  if (close == std::string::npos) return {};
  std::vector<std::string> fields;
  size_t at = close + 1;
  for (;;) {
    at = line.find_first_not_of(' ', at);
    if (at == std::string::npos) break;
    const size_t end = std::min(line.find(' ', at), line.size());
    fields.push_back(line.substr(at, end - at));
    at = end;
  }
  return fields;
}

// Whether the process of that id still runs: it exists and has not exited. A process that has exited but
// whose parent has not collected it yet (a zombie) keeps its id and answers signals, so its state is read.
bool ProcessRuns(pid_t pid) {
  if (pid <= 0) return false;
  if (kill(pid, 0) != 0 && errno != EPERM) return false;
  const std::vector<std::string> fields = StatusFields(pid);
  if (fields.empty() || fields[0].empty()) return true;  // no /proc to ask: it answered, so it runs
  return fields[0][0] != 'Z' && fields[0][0] != 'X';
}

// The handle OpenProcess gives: signalled once the process has ended. Nothing tells this process when
// another one ends, so a wait asks again every few milliseconds.
class ProcessObject : public platform::KernelObject {
 public:
  explicit ProcessObject(pid_t pid) : m_pid(pid) {}
  DWORD Wait(DWORD ms) override {
    const platform::Monitor::Deadline deadline(ms);
    while (ProcessRuns(m_pid)) {
      if (deadline.Passed()) return WAIT_TIMEOUT;
      DWORD step = deadline.RemainingMs();
      if (step > 10) step = 10;
      const timespec pause{0, static_cast<long>(step) * 1000000L};
      nanosleep(&pause, nullptr);
    }
    return WAIT_OBJECT_0;
  }

 private:
  pid_t m_pid;
};

using platform::IsSjisLeadByte;

DWORD ErrnoToError(int error) {
  switch (error) {
    case EEXIST: return ERROR_ALREADY_EXISTS;
    case ENOENT: case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES: case EPERM: case EROFS: return ERROR_ACCESS_DENIED;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case ENAMETOOLONG: return ERROR_INVALID_PARAMETER;
    default: return ERROR_PATH_NOT_FOUND;
  }
}

// Copies `text` with the Windows size rules of the path queries: the length when it fits, else the
// size needed including the terminator (nothing written).
DWORD CopyOut(const std::string& text, DWORD size, LPSTR buffer) {
  if (!buffer || size <= text.size()) return static_cast<DWORD>(text.size() + 1);
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  return static_cast<DWORD>(text.size());
}

// The engine form of the last folder read: every relative name asks for the current directory, which seldom
// changes, while its conversion is the larger part of the work. The folder itself is read every time, so a
// change of directory by any means is seen at once.
std::string EngineFormOf(const char* host) {
  struct Last {
    std::mutex mutex;
    std::string host, engine;
  };
  static Last* last = new Last;  // never destroyed: file calls may run during exit
  std::lock_guard<std::mutex> lock(last->mutex);
  if (last->host != host) {
    last->engine = platform::HostPathToEngine(host);
    last->host = host;
  }
  return last->engine;
}

bool ReadCurrentDirectory(std::string& out) {
  char local[512];
  if (getcwd(local, sizeof local)) {
    out = EngineFormOf(local);
    return true;
  }
  if (errno != ERANGE) {
    SetLastError(ErrnoToError(errno));
    return false;
  }
  std::vector<char> buffer(sizeof local * 2);
  for (;;) {
    if (getcwd(buffer.data(), buffer.size())) {
      out = EngineFormOf(buffer.data());
      return true;
    }
    if (errno != ERANGE) {
      SetLastError(ErrnoToError(errno));
      return false;
    }
    buffer.resize(buffer.size() * 2);
  }
}

std::string ReadLink(const char* path) {
  std::vector<char> buffer(256);
  for (;;) {
    ssize_t n = readlink(path, buffer.data(), buffer.size());
    if (n < 0) return {};
    if (static_cast<size_t>(n) < buffer.size()) return std::string(buffer.data(), static_cast<size_t>(n));
    buffer.resize(buffer.size() * 2);
  }
}

// Splits an engine path into its components; empty ones (runs of separators) are dropped.
std::vector<std::string> SplitComponents(const std::string& path) {
  std::vector<std::string> parts;
  std::string current;
  for (size_t i = 0; i < path.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(path[i]);
    if (IsSjisLeadByte(c) && i + 1 < path.size()) {
      current += path[i];
      current += path[++i];
    } else if (c == '\\' || c == '/') {
      if (!current.empty()) parts.push_back(std::move(current));
      current.clear();
    } else {
      current += path[i];
    }
  }
  if (!current.empty()) parts.push_back(std::move(current));
  return parts;
}

bool EndsWithSeparator(const std::string& path) {
  bool last = false;
  for (size_t i = 0; i < path.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(path[i]);
    if (IsSjisLeadByte(c) && i + 1 < path.size()) {
      ++i;
      last = false;
    } else {
      last = c == '\\' || c == '/';
    }
  }
  return last;
}

}  // namespace

namespace platform {

std::string EnginePathToHost(std::string_view enginePath) {
  // After conversion to UTF-8 a byte 0x5C is always a real backslash: UTF-8 never uses ASCII bytes
  // inside a multi-byte character, so the trail bytes of Shift-JIS are out of the way.
  std::string host = SjisToUtf8(enginePath);
  for (char& c : host)
    if (c == '\\') c = '/';
  return host;
}

std::string HostPathToEngine(std::string_view hostPath) {
  // '/' (0x2F) is never a Shift-JIS trail byte, so the replacement after conversion is safe.
  std::string engine = Utf8ToSjis(hostPath);
  for (char& c : engine)
    if (c == '/') c = '\\';
  return engine;
}

std::string JoinCommandLine(const std::vector<std::string>& arguments) {
  // The program path is always quoted, like the one Windows passes; other arguments when a blank would
  // split them or when they are empty (an empty argument would otherwise vanish).
  std::string line;
  for (size_t i = 0; i < arguments.size(); ++i) {
    std::string argument = Utf8ToSjis(arguments[i]);
    bool quote = i == 0 || argument.empty() || argument.find_first_of(" \t") != std::string::npos;
    if (i > 0) line += ' ';
    if (quote) line += '"';
    line += argument;
    if (quote) line += '"';
  }
  return line;
}

uint64_t ProcessStartTime(DWORD processId) {
  const auto pid = static_cast<pid_t>(processId);
  if (processId == 0 || static_cast<DWORD>(pid) != processId || pid < 0 || !ProcessRuns(pid)) return 0;
  // The start time is the status line's field 22, clock ticks after the machine started.
  const std::vector<std::string> fields = StatusFields(pid);
  constexpr size_t kStartTime = 22 - 3;
  if (fields.size() <= kStartTime) return 0;
  char* end = nullptr;
  errno = 0;
  const unsigned long long ticks = std::strtoull(fields[kStartTime].c_str(), &end, 10);
  if (errno != 0 || end == fields[kStartTime].c_str() || *end != '\0') return 0;
  return ticks;
}

}  // namespace platform

DWORD GetModuleFileNameA(HMODULE, LPSTR buffer, DWORD size) {
  std::string host = ReadLink("/proc/self/exe");
  if (host.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return 0;
  }
  std::string path = platform::HostPathToEngine(host);
  if (!buffer || size == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  if (path.size() >= size) {
    std::memcpy(buffer, path.data(), size - 1);
    buffer[size - 1] = '\0';
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return size;
  }
  std::memcpy(buffer, path.c_str(), path.size() + 1);
  return static_cast<DWORD>(path.size());
}

LPSTR GetCommandLineA() {
  static std::once_flag once;
  static std::string line;
  std::call_once(once, [] {
    std::string raw;
    int fd = open("/proc/self/cmdline", O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
      char chunk[4096];
      ssize_t n;
      while ((n = read(fd, chunk, sizeof chunk)) > 0) raw.append(chunk, static_cast<size_t>(n));
      close(fd);
    }
    std::vector<std::string> arguments;
    for (size_t start = 0; start < raw.size();) {
      size_t end = raw.find('\0', start);
      if (end == std::string::npos) end = raw.size();
      arguments.push_back(raw.substr(start, end - start));
      start = end + 1;
    }
    line = platform::JoinCommandLine(arguments);
  });
  return line.data();
}

DWORD GetFullPathNameA(LPCSTR name, DWORD size, LPSTR buffer, LPSTR* filePart) {
  if (filePart) *filePart = nullptr;
  if (!name || !*name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::string path = name;
  if (path[0] != '\\' && path[0] != '/') {
    std::string cwd;
    if (!ReadCurrentDirectory(cwd)) return 0;
    path = cwd + "\\" + path;
  }
  std::vector<std::string> resolved;
  for (auto& part : SplitComponents(path)) {
    if (part == ".") continue;
    if (part == "..") {
      if (!resolved.empty()) resolved.pop_back();  // ".." of the root is the root
      continue;
    }
    resolved.push_back(std::move(part));
  }
  std::string full;
  for (const auto& part : resolved) {
    full += '\\';
    full += part;
  }
  if (full.empty() || EndsWithSeparator(name)) full += '\\';
  DWORD result = CopyOut(full, size, buffer);
  if (result == full.size() && filePart && !resolved.empty() && full.back() != '\\')
    *filePart = buffer + (full.size() - resolved.back().size());
  return result;
}

BOOL SetCurrentDirectoryA(LPCSTR path) {
  if (!path || !*path) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (chdir(platform::TranslatePath(path).c_str()) != 0) {
    SetLastError(ErrnoToError(errno));
    return FALSE;
  }
  return TRUE;
}

DWORD GetCurrentDirectoryA(DWORD size, LPSTR buffer) {
  std::string cwd;
  if (!ReadCurrentDirectory(cwd)) return 0;
  return CopyOut(cwd, size, buffer);
}

BOOL CreateDirectoryA(LPCSTR path, LPSECURITY_ATTRIBUTES) {
  if (!path || !*path) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return FALSE;
  }
  // Existing folders are matched ignoring letter case, so "Save" is found for "save" and not made twice.
  const std::string host = platform::TranslatePath(path);
  if (mkdir(host.c_str(), 0777) != 0) {
    SetLastError(ErrnoToError(errno));
    return FALSE;
  }
  platform::ForgetDirectoryListing(platform::LinuxParentFolder(host));
  return TRUE;
}

int64_t _time64(int64_t* out) {
  int64_t now = static_cast<int64_t>(std::time(nullptr));
  if (out) *out = now;
  return now;
}

struct tm* _localtime64(const int64_t* t) {
  // The C run-time keeps one result per thread; so does this.
  thread_local struct tm result;
  if (!t) return nullptr;
  time_t value = static_cast<time_t>(*t);
  if (static_cast<int64_t>(value) != *t) return nullptr;
  return localtime_r(&value, &result);
}

DWORD GetCurrentProcessId() { return static_cast<DWORD>(getpid()); }

HANDLE OpenProcess(DWORD desiredAccess, BOOL inheritHandle, DWORD processId) {
  if (desiredAccess != SYNCHRONIZE || inheritHandle) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  const auto pid = static_cast<pid_t>(processId);
  if (processId == 0 || static_cast<DWORD>(pid) != processId || pid < 0 || !ProcessRuns(pid)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return platform::RegisterHandle(std::make_shared<ProcessObject>(pid));
}
