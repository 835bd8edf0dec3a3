#include "platform/win_mapping.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/fork_child.h"
#include "platform/kernel_object.h"
#include "platform/profile.h"

namespace {

class MappingObject : public platform::KernelObject {
 public:
  // The descriptor's shared lock tells that the object is in use: no child forked without an exec (a message
  // box's) keeps it, so none keeps the object alive after this process. `fd` comes marked (OpenMarked).
  MappingObject(int fd, std::string shmName) : m_fd(fd), m_shmName(std::move(shmName)) {}
  MappingObject(const MappingObject&) = delete;
  MappingObject& operator=(const MappingObject&) = delete;
  ~MappingObject() override {
    platform::CloseMarkedDescriptor(m_fd);
    if (!m_shmName.empty()) shm_unlink(m_shmName.c_str());
  }
  int Fd() const { return m_fd; }

 private:
  int m_fd;
  std::string m_shmName;  // set only in the process that created the object
};

// Views and their lengths, for UnmapViewOfFile (which gets only the address).
struct ViewTable {
  std::mutex mutex;
  std::map<const void*, size_t> views;
};
ViewTable& Views() {
  static ViewTable* table = new ViewTable;  // never destroyed: views may be unmapped during exit
  return *table;
}

// Every byte outside [A-Za-z0-9._] as "-XX".
std::string EscapeName(const char* name) {
  std::string out;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; ++p) {
    unsigned char c = *p;
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_') {
      out += static_cast<char>(c);
    } else {
      char hex[4];
      std::snprintf(hex, sizeof(hex), "-%02X", c);
      out += hex;
    }
  }
  return out;
}

// "/vusk-<uid>-<name>", or "/vusk-<uid>~<namespace>~<name>" under ENGINE_SHM_NAMESPACE, with every byte
// outside [A-Za-z0-9._] escaped, so a name cannot reach another folder and two names never share an
// object ('~' is never part of an escaped name). Empty when the result would be too long for the system.
std::string ShmName(const char* name) {
  std::string out = "/vusk-" + std::to_string(geteuid());
  const char* space = std::getenv("ENGINE_SHM_NAMESPACE");
  if (space != nullptr && *space != '\0')
    out += "~" + EscapeName(space) + "~";
  else
    out += "-";
  out += EscapeName(name);
  return out.size() > 250 ? std::string() : out;
}

// Opens a shared-memory object (close-on-exec) marked at once as one no forked child keeps: the child of
// another thread (a message box's, which may live until the box is answered) forked while a lock is taken
// on it would keep the lock's description, and with it the lock. Closed with CloseMarkedDescriptor.
int OpenMarked(const char* name, int flags) {
  const int fd = shm_open(name, flags | O_CLOEXEC, 0600);
  if (fd >= 0) platform::CloseInForkedChildren(fd);
  return fd;
}

// Making a named object and taking its first lock are two steps, and an object nobody holds a lock on is
// taken for a killed run's leftover: a process that looked between the two steps would empty a fresh object
// and become its second creator. Every open of a name runs under this user's guard lock (an empty object of
// its own, "/vusk-<uid>.guard", which no mapping name can give), so no process sees the gap.
class CreationGuard {
 public:
  CreationGuard() {
    const std::string name = "/vusk-" + std::to_string(geteuid()) + ".guard";
    m_fd = OpenMarked(name.c_str(), O_RDWR | O_CREAT);
    if (m_fd < 0) return;
    struct stat st {};
    bool ours = fstat(m_fd, &st) == 0 && st.st_uid == geteuid() && (st.st_mode & 077) == 0;
    int locked = -1;
    while (ours && (locked = flock(m_fd, LOCK_EX)) != 0 && errno == EINTR) {
    }
    if (!ours || locked != 0) {
      platform::CloseMarkedDescriptor(m_fd);
      m_fd = -1;
    }
  }
  ~CreationGuard() {
    if (m_fd >= 0) platform::CloseMarkedDescriptor(m_fd);  // the lock goes with the descriptor
  }
  CreationGuard(const CreationGuard&) = delete;
  CreationGuard& operator=(const CreationGuard&) = delete;
  bool Held() const { return m_fd >= 0; }

 private:
  int m_fd = -1;
};

HANDLE FailWith(DWORD code) {
  SetLastError(code);
  return nullptr;
}

}  // namespace

HANDLE CreateFileMappingA(HANDLE file, LPSECURITY_ATTRIBUTES, DWORD protect, DWORD maximumSizeHigh,
                          DWORD maximumSizeLow, LPCSTR name) {
  if (file != INVALID_HANDLE_VALUE || (protect & 0xFF) != PAGE_READWRITE) return FailWith(ERROR_INVALID_PARAMETER);
  if (platform::ShouldFail("CreateFileMappingA")) return FailWith(ERROR_NOT_ENOUGH_MEMORY);
  const uint64_t size = (static_cast<uint64_t>(maximumSizeHigh) << 32) | maximumSizeLow;

  if (name == nullptr || *name == '\0') {
    if (size == 0) return FailWith(ERROR_INVALID_PARAMETER);
    int fd = memfd_create("mapping", MFD_CLOEXEC);
    if (fd >= 0) platform::CloseInForkedChildren(fd);
    if (fd < 0 || ftruncate(fd, static_cast<off_t>(size)) != 0) {
      if (fd >= 0) platform::CloseMarkedDescriptor(fd);
      return FailWith(ERROR_NOT_ENOUGH_MEMORY);
    }
    SetLastError(ERROR_SUCCESS);
    return platform::RegisterHandle(std::make_shared<MappingObject>(fd, std::string()));
  }

  std::string shm = ShmName(name);
  if (shm.empty()) return FailWith(ERROR_INVALID_PARAMETER);
  const CreationGuard guard;
  if (!guard.Held()) return FailWith(ERROR_ACCESS_DENIED);
  int fd = OpenMarked(shm.c_str(), O_RDWR | O_CREAT | O_EXCL);
  if (fd >= 0) {
    // Every handle holds a shared lock on the object for as long as it is open, and the system drops it
    // with the process, however that ends: an object nobody holds a lock on is left over from a killed run.
    if (flock(fd, LOCK_SH) != 0 || size == 0 || ftruncate(fd, static_cast<off_t>(size)) != 0) {
      platform::CloseMarkedDescriptor(fd);
      shm_unlink(shm.c_str());
      return FailWith(size == 0 ? ERROR_INVALID_PARAMETER : ERROR_NOT_ENOUGH_MEMORY);
    }
    SetLastError(ERROR_SUCCESS);
    return platform::RegisterHandle(std::make_shared<MappingObject>(fd, shm));
  }
  if (errno != EEXIST) return FailWith(ERROR_ACCESS_DENIED);
  fd = OpenMarked(shm.c_str(), O_RDWR);
  if (fd < 0) return FailWith(errno == ENOENT ? ERROR_FILE_NOT_FOUND : ERROR_ACCESS_DENIED);
  // An object someone else made under our name, or one that others may read, is not ours to trust.
  struct stat st {};
  if (fstat(fd, &st) != 0 || st.st_uid != geteuid() || (st.st_mode & 077) != 0) {
    platform::CloseMarkedDescriptor(fd);
    return FailWith(ERROR_ACCESS_DENIED);
  }
  // A named object lives only as long as a handle to it is open. One that no process holds (its last
  // holder was killed before it could remove the name) is gone as far as the caller is concerned: it is
  // made anew, empty, and this handle becomes its creator. Otherwise a killed game would hand its last
  // contents (a script tool's request, say) to the next run.
  if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
    if (size == 0 || ftruncate(fd, 0) != 0 || ftruncate(fd, static_cast<off_t>(size)) != 0 ||
        flock(fd, LOCK_SH) != 0) {
      platform::CloseMarkedDescriptor(fd);
      shm_unlink(shm.c_str());
      return FailWith(size == 0 ? ERROR_INVALID_PARAMETER : ERROR_NOT_ENOUGH_MEMORY);
    }
    SetLastError(ERROR_SUCCESS);
    return platform::RegisterHandle(std::make_shared<MappingObject>(fd, shm));
  }
  if (flock(fd, LOCK_SH) != 0) {
    platform::CloseMarkedDescriptor(fd);
    return FailWith(ERROR_ACCESS_DENIED);
  }
  // The creator may not have sized it yet; growing never shrinks what it set.
  if (static_cast<uint64_t>(st.st_size) < size && ftruncate(fd, static_cast<off_t>(size)) != 0) {
    platform::CloseMarkedDescriptor(fd);
    return FailWith(ERROR_NOT_ENOUGH_MEMORY);
  }
  SetLastError(ERROR_ALREADY_EXISTS);
  return platform::RegisterHandle(std::make_shared<MappingObject>(fd, std::string()));
}

LPVOID MapViewOfFile(HANDLE mapping, DWORD access, DWORD offsetHigh, DWORD offsetLow, SIZE_T bytes) {
  auto object = platform::LookupHandleAs<MappingObject>(mapping);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  const uint64_t offset = (static_cast<uint64_t>(offsetHigh) << 32) | offsetLow;
  struct stat st {};
  if (fstat(object->Fd(), &st) != 0 || offset > static_cast<uint64_t>(st.st_size)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  size_t length = bytes != 0 ? bytes : static_cast<size_t>(static_cast<uint64_t>(st.st_size) - offset);
  if (length == 0 || offset + length > static_cast<uint64_t>(st.st_size)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  int prot = PROT_READ;
  if ((access & FILE_MAP_WRITE) != 0) prot |= PROT_WRITE;
  void* view = mmap(nullptr, length, prot, MAP_SHARED, object->Fd(), static_cast<off_t>(offset));
  if (view == MAP_FAILED) {
    SetLastError(errno == EINVAL ? ERROR_INVALID_PARAMETER : ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  std::lock_guard<std::mutex> lock(Views().mutex);
  Views().views[view] = length;
  SetLastError(ERROR_SUCCESS);
  return view;
}

BOOL UnmapViewOfFile(LPCVOID view) {
  size_t length = 0;
  {
    std::lock_guard<std::mutex> lock(Views().mutex);
    auto it = Views().views.find(view);
    if (it == Views().views.end()) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    length = it->second;
    Views().views.erase(it);
  }
  munmap(const_cast<void*>(view), length);
  return TRUE;
}

namespace platform {
namespace {

// A claim is a write lock of one byte, held by the handle's own open file description (so the system drops
// it with the description, also when the process dies), at 1 TiB and past (every 32-bit claim number has its
// byte below 1 TiB + 4 GiB): far past the size of the objects the engine makes (the script tool's block is of
// 544 bytes). Such offsets need a 64-bit off_t (on a 32-bit target, a build with large-file offsets).
static_assert(sizeof(off_t) >= 8, "claims lie past 2^40 bytes: off_t must be 64-bit");
constexpr off_t kClaimBase = off_t{1} << 40;

struct flock ClaimLock(uint32_t claim) {
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = kClaimBase + static_cast<off_t>(claim);
  lock.l_len = 1;
  return lock;
}

}  // namespace

bool HoldMappingClaim(HANDLE mapping, uint32_t claim) {
  auto object = LookupHandleAs<MappingObject>(mapping);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  struct flock lock = ClaimLock(claim);
  while (fcntl(object->Fd(), F_OFD_SETLK, &lock) != 0) {
    const int why = errno;
    if (why == EINTR) continue;
    SetLastError(why == EAGAIN || why == EACCES ? ERROR_ALREADY_EXISTS : ERROR_NOT_ENOUGH_MEMORY);
    errno = why;
    return false;
  }
  return true;
}

bool IsMappingClaimHeld(HANDLE mapping, uint32_t claim) {
  auto object = LookupHandleAs<MappingObject>(mapping);
  if (!object) return false;
  // The handle's own claim does not conflict with the question, so only another handle's is found.
  struct flock lock = ClaimLock(claim);
  return fcntl(object->Fd(), F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
}

}  // namespace platform
