/*
 * Win32-style file calls carried out on POSIX descriptors. A path argument is first translated to
 * a Linux name, and an empty result ends the call with an error. CreateFileA wraps the descriptor
 * it opens in a FileObject and registers it as a handle; the read, write, seek, size and flush
 * calls look that object up again and hold it while they work. Failures are turned from errno into
 * the thread's last error. Calls that may add, remove or rename a file also drop the cached
 * listing of the folder concerned, so later translations don't work from an outdated one.
 */
#include "platform/win_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include "platform/path_translation.h"
#include "platform/kernel_object.h"
#include "platform/profile.h"
#include "platform/text_encoding.h"

namespace {

// The descriptor is closed when the last user of the object lets go: a read in progress on another thread
// keeps it valid even when the handle is closed meanwhile.
class FileObject : public platform::KernelObject {
 public:
  explicit FileObject(int fd) : m_fd(fd) {}
  ~FileObject() override { close(m_fd); }
  FileObject(const FileObject&) = delete;
  FileObject& operator=(const FileObject&) = delete;
  int Fd() const { return m_fd; }

 private:
  int m_fd;
};

// Holds no state: one lookup answers the whole search, and the separate type lets FindClose tell a
// find handle from a file handle.
class FindObject : public platform::KernelObject {};

// Codes without a case, such as EIO, come out as ERROR_INVALID_PARAMETER. Pass errno before
// another call can overwrite it.
DWORD ErrorFromErrno(int err) {
  switch (err) {
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS: return ERROR_ACCESS_DENIED;
    case EEXIST: return ERROR_FILE_EXISTS;
    case ENOSPC:
    case EDQUOT: return ERROR_DISK_FULL;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case EBADF: return ERROR_INVALID_HANDLE;
    default: return ERROR_INVALID_PARAMETER;
  }
}

BOOL Fail(DWORD code) {
  SetLastError(code);
  return FALSE;
}

// Null when the handle is not an open file. Callers keep the returned pointer in a local, which
// holds the descriptor open until they return.
std::shared_ptr<FileObject> AsFile(HANDLE handle) { return platform::LookupHandleAs<FileObject>(handle); }

// A null path becomes an empty name, which callers reject with ERROR_PATH_NOT_FOUND.
std::string Translate(LPCSTR path) { return path == nullptr ? std::string() : platform::TranslatePath(path); }

// A rename changes folder entries, not file contents, so the folder itself is opened and synced.
// The result is settled before close can touch errno.
bool SyncFolder(const std::string& folder) {
  int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  // Some file systems cannot sync a folder (EINVAL); the rename is then as durable as they make it.
  const bool ok = fsync(fd) == 0 || errno == EINVAL;
  close(fd);
  return ok;
}

// Guards g_OpenObserver. The atomic flag mirrors whether one is set, so that opens without an
// observer skip the lock.
std::mutex g_OpenObserverMutex;
std::shared_ptr<const std::function<void(const std::string&)>> g_OpenObserver;
std::atomic<bool> g_HasOpenObserver{false};

// The pointer is copied under the lock and called outside it: the observer may then replace itself
// without deadlock, and it stays alive until it returns. A call already under way can therefore
// outlast its replacement.
void ObserveOpen(const std::string& name) {
  if (!g_HasOpenObserver.load(std::memory_order_acquire)) return;
  std::shared_ptr<const std::function<void(const std::string&)>> observer;
  {
    std::lock_guard<std::mutex> lock(g_OpenObserverMutex);
    observer = g_OpenObserver;
  }
  if (observer) (*observer)(name);
}

}  // namespace

namespace platform {

// The tests' hook, declared for them in platform/testing/hooks.h.
void SetFileOpenObserverForTesting(std::function<void(const std::string& linuxName)> observer) {
  std::lock_guard<std::mutex> lock(g_OpenObserverMutex);
  g_OpenObserver = observer ? std::make_shared<const std::function<void(const std::string&)>>(std::move(observer))
                            : nullptr;
  // Stored while the mutex is still held, so that two concurrent setters cannot leave the flag and
  // the pointer disagreeing.
  g_HasOpenObserver.store(g_OpenObserver != nullptr, std::memory_order_release);
}

}  // namespace platform

namespace platform {

// Returns an empty string on failure and does not set the last error.
std::string ResolvedNameOfHandle(HANDLE file) {
  auto object = AsFile(file);
  if (object == nullptr || platform::ShouldFail("ResolvedNameOfHandle")) return {};
  // The kernel keeps the name the open file was reached by, every link followed.
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", object->Fd());
  std::string name(4096, '\0');
  const ssize_t n = readlink(link, name.data(), name.size());
  // readlink cuts a long name silently and adds no terminator, so a result that fills the buffer
  // counts as failure. The slash test drops descriptors without a path, which read like
  // "pipe:[123]".
  if (n <= 0 || static_cast<size_t>(n) >= name.size() || name[0] != '/') return {};
  name.resize(static_cast<size_t>(n));
  return name;
}

}  // namespace platform

HANDLE CreateFileA(LPCSTR path, DWORD access, DWORD shareMode, LPSECURITY_ATTRIBUTES, DWORD disposition,
                   DWORD flagsAndAttributes, HANDLE) {
  (void)shareMode;
  if (platform::ShouldFail("CreateFileA")) {
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  std::string name = Translate(path);
  if (name.empty()) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  // Called before open, so the observer also hears of names that then fail to open.
  ObserveOpen(name);
  int flags = O_CLOEXEC;
  const bool read = (access & GENERIC_READ) != 0, write = (access & GENERIC_WRITE) != 0;
  // With neither access bit set the file is opened for reading.
  flags |= (read && write) ? O_RDWR : write ? O_WRONLY : O_RDONLY;
  switch (disposition) {
    case CREATE_NEW: flags |= O_CREAT | O_EXCL; break;
    case CREATE_ALWAYS: flags |= O_CREAT | O_TRUNC; break;
    case OPEN_EXISTING: break;
    case OPEN_ALWAYS: flags |= O_CREAT; break;
    case TRUNCATE_EXISTING: flags |= O_TRUNC; break;
    default: SetLastError(ERROR_INVALID_PARAMETER); return INVALID_HANDLE_VALUE;
  }
  // Only regular files are files here. Opened without blocking, so that a FIFO or a device under a data
  // file's name is refused at once instead of holding the caller in open() for good; a regular file then
  // reads and writes blocking as usual.
  int fd = open(name.c_str(), flags | O_NONBLOCK, 0666);
  // ENXIO is what a non-blocking open for writing gives on a FIFO without a reader; it is reported
  // like other non-regular files.
  if (fd < 0) {
    SetLastError(errno == ENXIO ? ERROR_ACCESS_DENIED : ErrorFromErrno(errno));
    return INVALID_HANDLE_VALUE;
  }
  struct stat st {};
  // The check is made on the open descriptor, not the path, so it describes the very file that
  // will be used. Only O_NONBLOCK is cleared; the other status flags are kept.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
    close(fd);
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  // open does not tell whether it created the file, so the listing is dropped whenever it could
  // have.
  if (flags & O_CREAT) platform::ForgetDirectoryListing(platform::LinuxParentFolder(name));
  if (flagsAndAttributes & FILE_FLAG_SEQUENTIAL_SCAN) posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  SetLastError(ERROR_SUCCESS);
  return platform::RegisterHandle(std::make_shared<FileObject>(fd));
}

// Loops because one read may return less than asked. With 30 bytes left and 100 wanted, it returns
// TRUE with 30, and the next call TRUE with 0.
BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD toRead, LPDWORD read, void* overlapped) {
  if (read != nullptr) *read = 0;
  auto object = AsFile(file);
  if (object == nullptr || overlapped != nullptr) return Fail(ERROR_INVALID_HANDLE);
  if (platform::ShouldFail("ReadFile")) return Fail(ERROR_READ_FAULT);
  size_t done = 0;
  auto* out = static_cast<char*>(buffer);
  while (done < toRead) {
    ssize_t n = ::read(object->Fd(), out + done, toRead - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      // An error after some bytes have arrived is not reported here: the call succeeds with the
      // short count, since the position has already moved past them.
      if (done == 0) return Fail(ErrorFromErrno(errno));
      break;
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  if (read != nullptr) *read = static_cast<DWORD>(done);
  return TRUE;
}

BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD toWrite, LPDWORD written, void* overlapped) {
  if (written != nullptr) *written = 0;
  auto object = AsFile(file);
  if (object == nullptr || overlapped != nullptr) return Fail(ERROR_INVALID_HANDLE);
  if (platform::ShouldFail("WriteFile")) return Fail(ERROR_WRITE_FAULT);
  size_t done = 0;
  const auto* in = static_cast<const char*>(buffer);
  while (done < toWrite) {
    ssize_t n = ::write(object->Fd(), in + done, toWrite - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Unlike ReadFile, an error after a partial write fails the call, with the bytes already
      // written in *written.
      if (written != nullptr) *written = static_cast<DWORD>(done);
      return Fail(ErrorFromErrno(errno));
    }
    // A write that makes no progress ends the loop instead of spinning; the short count then
    // becomes ERROR_DISK_FULL.
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  if (written != nullptr) *written = static_cast<DWORD>(done);
  if (done < toWrite) return Fail(ERROR_DISK_FULL);
  return TRUE;
}

DWORD SetFilePointer(HANDLE file, LONG distance, LPLONG high, DWORD origin) {
  auto object = AsFile(file);
  if (object == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return INVALID_SET_FILE_POINTER;
  }
  int64_t offset = distance;
  // The two halves form one signed 64-bit distance: high 1 and low 0 give 4294967296, high -1 and
  // low -1 give -1. The low half goes through uint32_t so that its sign does not spread into the
  // high half.
  if (high != nullptr)
    offset = static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(*high)) << 32) |
                                  static_cast<uint32_t>(distance));
  int whence;
  switch (origin) {
    case FILE_BEGIN: whence = SEEK_SET; break;
    case FILE_CURRENT: whence = SEEK_CUR; break;
    case FILE_END: whence = SEEK_END; break;
    default: SetLastError(ERROR_INVALID_PARAMETER); return INVALID_SET_FILE_POINTER;
  }
  off_t result = lseek(object->Fd(), static_cast<off_t>(offset), whence);
  if (result < 0) {
    SetLastError(errno == EINVAL ? ERROR_NEGATIVE_SEEK : ErrorFromErrno(errno));
    return INVALID_SET_FILE_POINTER;
  }
  if (high != nullptr) *high = static_cast<LONG>(static_cast<uint64_t>(result) >> 32);
  // Position 4294967295 has the same low half as INVALID_SET_FILE_POINTER, so callers need the
  // cleared error to tell success from failure.
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(static_cast<uint64_t>(result));
}

DWORD GetFileSize(HANDLE file, LPDWORD high) {
  auto object = AsFile(file);
  struct stat st {};
  if (object == nullptr || fstat(object->Fd(), &st) != 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return INVALID_FILE_SIZE;
  }
  // A size of 5368709120 gives high 1 and low 1073741824.
  if (high != nullptr) *high = static_cast<DWORD>(static_cast<uint64_t>(st.st_size) >> 32);
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(static_cast<uint64_t>(st.st_size));
}

// Covers the file itself, not its entry in the folder; MoveFileExA syncs folders when asked to
// write through.
BOOL FlushFileBuffers(HANDLE file) {
  auto object = AsFile(file);
  if (object == nullptr) return Fail(ERROR_INVALID_HANDLE);
  if (platform::ShouldFail("FlushFileBuffers")) return Fail(ERROR_WRITE_FAULT);
  if (fsync(object->Fd()) != 0) return Fail(ErrorFromErrno(errno));
  return TRUE;
}

HANDLE FindFirstFileA(LPCSTR path, WIN32_FIND_DATAA* data) {
  // Most lookups are for names that are not there (a pack beside a missing file, a picture's alpha plane):
  // the translation has found that out already.
  bool missing = false;
  std::string name = path == nullptr ? std::string() : platform::TranslatePath(path, &missing);
  struct stat st {};
  // Every failure here is reported as ERROR_FILE_NOT_FOUND, whatever stat's errno was.
  if (missing || name.empty() || stat(name.c_str(), &st) != 0) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  if (data != nullptr) {
    // Fields not set below, such as the creation and access times, read as zero.
    std::memset(data, 0, sizeof(*data));
    data->dwFileAttributes = S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
    data->nFileSizeHigh = static_cast<DWORD>(static_cast<uint64_t>(st.st_size) >> 32);
    data->nFileSizeLow = static_cast<DWORD>(static_cast<uint64_t>(st.st_size));
    // Hundreds of nanoseconds since 1601 (none before it).
    constexpr int64_t kSecondsFrom1601To1970 = 11644473600;
    const int64_t seconds = static_cast<int64_t>(st.st_mtim.tv_sec) + kSecondsFrom1601To1970;
    // One second is 10000000 units: a time of 1 s and 500 ns after 1970 gives 116444736010000005.
    const uint64_t written =
        seconds < 0 ? 0 : static_cast<uint64_t>(seconds) * 10000000u + static_cast<uint64_t>(st.st_mtim.tv_nsec) / 100u;
    data->ftLastWriteTime.dwLowDateTime = static_cast<DWORD>(written);
    data->ftLastWriteTime.dwHighDateTime = static_cast<DWORD>(written >> 32);
    // The name reported is the last part of the translated path, not the caller's spelling.
    size_t slash = name.find_last_of('/');
    std::string leaf = platform::Utf8ToSjis(slash == std::string::npos ? name : name.substr(slash + 1));
    std::snprintf(data->cFileName, sizeof(data->cFileName), "%s", leaf.c_str());
  }
  SetLastError(ERROR_SUCCESS);
  return platform::RegisterHandle(std::make_shared<FindObject>());
}

BOOL FindClose(HANDLE find) {
  // The type test comes first, so a file handle passed by mistake is refused and stays registered.
  if (!platform::LookupHandleAs<FindObject>(find) || !platform::UnregisterHandle(find)) return Fail(ERROR_INVALID_HANDLE);
  return TRUE;
}

BOOL DeleteFileA(LPCSTR path) {
  std::string name = Translate(path);
  if (name.empty()) return Fail(ERROR_PATH_NOT_FOUND);
  struct stat st {};
  // lstat does not follow links, so a link to a folder is itself deleted. If lstat fails, unlink
  // supplies the error.
  if (lstat(name.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return Fail(ERROR_ACCESS_DENIED);
  if (unlink(name.c_str()) != 0) return Fail(ErrorFromErrno(errno));
  platform::ForgetDirectoryListing(platform::LinuxParentFolder(name));
  return TRUE;
}

BOOL MoveFileExA(LPCSTR from, LPCSTR to, DWORD flags) {
  std::string source = Translate(from), target = Translate(to);
  if (source.empty() || target.empty()) return Fail(ERROR_PATH_NOT_FOUND);
  if (platform::ShouldFail("MoveFileExA")) return Fail(ERROR_ACCESS_DENIED);
  int result;
  if (flags & MOVEFILE_REPLACE_EXISTING) {
    result = rename(source.c_str(), target.c_str());
  } else {
    // Without replacement the target must not exist; a hard link fails atomically when it does.
    result = link(source.c_str(), target.c_str());
    if (result == 0) {
      unlink(source.c_str());
    } else if (errno == EEXIST) {
      return Fail(ERROR_ALREADY_EXISTS);
    } else if (errno == EPERM || errno == EXDEV || errno == EMLINK) {
      struct stat st {};
      if (lstat(target.c_str(), &st) == 0) return Fail(ERROR_ALREADY_EXISTS);
      result = rename(source.c_str(), target.c_str());
    }
  }
  // Reached with errno from the last link or rename; a missing source gives ERROR_FILE_NOT_FOUND.
  if (result != 0) return Fail(ErrorFromErrno(errno));
  const std::string sourceFolder = platform::LinuxParentFolder(source);
  const std::string targetFolder = platform::LinuxParentFolder(target);
  platform::ForgetDirectoryListing(sourceFolder);
  platform::ForgetDirectoryListing(targetFolder);
  // Write-through: the call returns once the move is on the disk, which for a rename means the folders
  // that hold the old and the new name are synced.
  if (flags & MOVEFILE_WRITE_THROUGH) {
    // ERROR_WRITE_FAULT from here on means the move has taken place but its sync failed.
    if (!SyncFolder(targetFolder)) return Fail(ERROR_WRITE_FAULT);
    if (sourceFolder != targetFolder && !SyncFolder(sourceFolder)) return Fail(ERROR_WRITE_FAULT);
  }
  return TRUE;
}

BOOL MoveFileA(LPCSTR from, LPCSTR to) { return MoveFileExA(from, to, 0); }

UINT SetErrorMode(UINT mode) {
  static std::atomic<UINT> current{0};
  // Stores the new mode and returns the old one in a single step; the first call returns 0.
  return current.exchange(mode);
}
