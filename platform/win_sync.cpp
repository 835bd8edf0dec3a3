#include "platform/win_sync.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/fork_child.h"
#include "platform/kernel_object.h"
#include "platform/profile.h"
#include "platform/win_thread.h"

namespace {

std::recursive_mutex* Impl(LPCRITICAL_SECTION section) {
  return static_cast<std::recursive_mutex*>(section->impl);
}

// ---------------------------------------------------------------------------------------------------------
// Events

class EventObject : public platform::KernelObject {
 public:
  EventObject(bool manualReset, bool signalled) : m_manual(manualReset), m_signalled(signalled) {}

  void Set() {
    platform::MonitorLock lock(m_monitor);
    m_signalled = true;
    m_monitor.NotifyAll();
  }
  void Reset() {
    platform::MonitorLock lock(m_monitor);
    m_signalled = false;
  }
  DWORD Wait(DWORD ms) override {
    platform::MonitorLock lock(m_monitor);
    if (!m_monitor.WaitUntil(platform::Monitor::Deadline(ms), [this] { return m_signalled; })) return WAIT_TIMEOUT;
    if (!m_manual) m_signalled = false;  // an auto-reset signal lets one wait through
    return WAIT_OBJECT_0;
  }

 private:
  platform::Monitor m_monitor;
  const bool m_manual;
  bool m_signalled;
};

// ---------------------------------------------------------------------------------------------------------
// Mutexes
//
// A mutex is a state shared by every handle of this process that names it: the owning thread and its
// recursion count. A named one also holds one open file description of a lock file, with two
// open-file-description locks on it:
//   byte 0, presence: every process with a handle holds it shared; "already exists" means that another
//           description holds it;
//   byte 1, owner: held exclusively while a thread of this process owns the mutex.
// Locks of an open file description go when it is closed, also when the process dies, so a crashed owner
// never leaves the name taken.

constexpr off_t kPresenceByte = 0;
constexpr off_t kOwnerByte = 1;

bool SetLock(int fd, short type, off_t byte, bool wait) {
  struct flock lock = {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = byte;
  lock.l_len = 1;
  for (;;) {
    if (fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &lock) == 0) return true;
    if (errno != EINTR) return false;
  }
}

struct MutexState {
  std::string key;  // the lock file's name; empty for an unnamed mutex
  std::string path;
  int fd = -1;
  int handles = 0;  // guarded by the registry lock
  platform::Monitor monitor;
  DWORD owner = 0;  // thread id, 0 when not owned
  unsigned recursion = 0;
  bool acquiring = false;  // a thread of this process is taking the owner lock from other processes
};

struct MutexRegistry {
  std::mutex mutex;
  std::unordered_map<std::string, MutexState*> named;
};

MutexRegistry& Registry() {
  static MutexRegistry* registry = new MutexRegistry;  // handles may be closed during exit
  return *registry;
}

void ReleaseState(MutexState* state) {
  MutexRegistry& registry = Registry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  if (--state->handles > 0) return;
  // Under the registry lock, so that a new handle for the name never sees this description's locks.
  if (!state->key.empty()) registry.named.erase(state->key);
  if (state->fd >= 0) {
    // The last user anywhere removes the file, holding presence exclusively so that nobody can take it
    // meanwhile; whoever opened it just before sees it unlinked and opens the name afresh.
    if (SetLock(state->fd, F_WRLCK, kPresenceByte, false)) unlink(state->path.c_str());
    platform::CloseMarkedDescriptor(state->fd);
  }
  delete state;
}

class MutexObject : public platform::KernelObject {
 public:
  explicit MutexObject(MutexState* state) : m_state(state) {}
  ~MutexObject() override { ReleaseState(m_state); }

  DWORD Wait(DWORD ms) override {
    MutexState& s = *m_state;
    const DWORD self = GetCurrentThreadId();
    platform::Monitor::Deadline deadline(ms);
    platform::MonitorLock lock(s.monitor);
    if (s.owner == self) {
      ++s.recursion;
      return WAIT_OBJECT_0;
    }
    if (!s.monitor.WaitUntil(deadline, [&] { return s.owner == 0 && !s.acquiring; })) return WAIT_TIMEOUT;
    if (s.fd >= 0) {
      s.acquiring = true;
      s.monitor.Unlock();
      bool got = AcquireOwnerLock(s.fd, deadline);
      s.monitor.Lock();
      s.acquiring = false;
      s.monitor.NotifyAll();
      if (!got) return deadline.infinite() ? WAIT_FAILED : WAIT_TIMEOUT;
    }
    s.owner = self;
    s.recursion = 1;
    return WAIT_OBJECT_0;
  }

  bool Release() {
    MutexState& s = *m_state;
    platform::MonitorLock lock(s.monitor);
    if (s.owner != GetCurrentThreadId()) {
      SetLastError(ERROR_NOT_OWNER);
      return false;
    }
    if (--s.recursion == 0) {
      if (s.fd >= 0) SetLock(s.fd, F_UNLCK, kOwnerByte, false);
      s.owner = 0;
      s.monitor.NotifyAll();
    }
    return true;
  }

  // Marks the calling thread as owner of a mutex whose owner lock it already holds.
  void TakeInitialOwnership() {
    platform::MonitorLock lock(m_state->monitor);
    m_state->owner = GetCurrentThreadId();
    m_state->recursion = 1;
  }

 private:
  static bool AcquireOwnerLock(int fd, const platform::Monitor::Deadline& deadline) {
    if (deadline.infinite()) return SetLock(fd, F_WRLCK, kOwnerByte, true);
    // Lock waits cannot time out, so a timed wait polls, backing off to 10 ms.
    DWORD pause = 1;
    for (;;) {
      if (SetLock(fd, F_WRLCK, kOwnerByte, false)) return true;
      if (errno != EAGAIN && errno != EACCES) return false;
      DWORD left = deadline.RemainingMs();
      if (left == 0) return false;
      DWORD nap = pause < left ? pause : left;
      usleep(static_cast<useconds_t>(nap) * 1000);
      if (pause < 10) pause *= 2;
    }
  }

  MutexState* m_state;
};

bool IsPrivateFolder(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() &&
         (st.st_mode & 077) == 0;
}

// The folder of the lock files: private to the user, so no other user can take or watch a name.
bool LockFolder(std::string* folder) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  std::string path;
  if (runtime && runtime[0] == '/' && IsPrivateFolder(runtime)) {
    path = std::string(runtime) + "/named-mutex";
  } else {
    path = "/tmp/named-mutex-" + std::to_string(geteuid());
  }
  if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
  if (!IsPrivateFolder(path)) return false;  // someone else's, a link, or open to others
  *folder = path;
  return true;
}

uint64_t Fnv1a(const std::string& text, uint64_t seed) {
  uint64_t hash = seed;
  for (unsigned char c : text) {
    hash ^= c;
    hash *= 0x100000001B3ull;
  }
  return hash;
}

void AppendEscaped(std::string& out, const std::string& text) {
  static const char kHex[] = "0123456789ABCDEF";
  for (unsigned char c : text) {
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    if (plain) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
}

// A file name for a mutex name: letters, digits, '-' and '_' stay, every other byte becomes "%XX", so
// '/', '.', and control bytes never reach the path. Under ENGINE_SHM_NAMESPACE the name lives in that
// word's set of names ("n_<word>~m_<name>"; '~' is never part of an escaped text), as shared memory does.
// Names too long for a file name keep an escaped head and a 128-bit hash of the whole name.
std::string LockFileName(const std::string& name) {
  const char* space = std::getenv("ENGINE_SHM_NAMESPACE");
  std::string out;
  std::string whole = name;
  if (space != nullptr && *space != '\0') {
    out = "n_";
    AppendEscaped(out, space);
    out += '~';
    whole = std::string(space) + '\0' + name;
  }
  out += "m_";
  AppendEscaped(out, name);
  constexpr size_t kMaxLength = 200;
  if (out.size() > kMaxLength) {
    char tail[40];
    std::snprintf(tail, sizeof tail, "~%016llx%016llx",
                  static_cast<unsigned long long>(Fnv1a(whole, 0xCBF29CE484222325ull)),
                  static_cast<unsigned long long>(Fnv1a(whole, 0x84222325CBF29CE4ull)));
    out = out.substr(0, 150) + tail;
  }
  return out;
}

// True while `path` still names the file open as `fd`: a last user may have removed it meanwhile.
bool StillLinked(int fd, const std::string& path) {
  struct stat open;
  struct stat named;
  return fstat(fd, &open) == 0 && lstat(path.c_str(), &named) == 0 && open.st_dev == named.st_dev &&
         open.st_ino == named.st_ino;
}

// One attempt at opening the lock file and taking the presence lock: the descriptor, -1 on failure, or -2
// when the file was removed by its last user in between and the caller should try again.
int TryOpenNamedMutex(const std::string& path, bool wantOwner, bool* existed, bool* owned) {
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return -1;
  // Its locks are this process's: no child forked without an exec (a message box's) keeps them.
  platform::CloseInForkedChildren(fd);
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid()) {
    platform::CloseMarkedDescriptor(fd);
    errno = EACCES;
    return -1;
  }
  *existed = false;
  *owned = false;
  bool present = false;
  if (SetLock(fd, F_WRLCK, kPresenceByte, false)) {
    // Nobody else has it open. Take the owner lock before letting others see the presence lock, so that
    // no other process can own a mutex this call reports as created and owned.
    if (wantOwner) *owned = SetLock(fd, F_WRLCK, kOwnerByte, false);
    if (wantOwner && !*owned) *existed = true;  // an owner without presence: treat the name as taken
    present = SetLock(fd, F_RDLCK, kPresenceByte, false);  // atomic downgrade
  } else if (errno == EAGAIN || errno == EACCES) {
    *existed = true;
    // Blocks only for the moment in which a creator or the last user holds presence exclusively.
    present = SetLock(fd, F_RDLCK, kPresenceByte, true);
  }
  if (present) {
    if (StillLinked(fd, path)) return fd;
    platform::CloseMarkedDescriptor(fd);
    return -2;
  }
  int saved = errno;
  platform::CloseMarkedDescriptor(fd);
  errno = saved;
  return -1;
}

// Removes the lock files of the folder that no process holds: a last user removes its file itself, so these
// are what killed processes left. A file is removed only while this call holds its presence lock
// exclusively; whoever opened it just before finds it unlinked and opens the name afresh.
void RemoveStaleLockFiles(const std::string& folder) {
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return;
  std::vector<std::string> names;
  while (const dirent* entry = readdir(dir))
    if (std::strncmp(entry->d_name, "m_", 2) == 0 || std::strncmp(entry->d_name, "n_", 2) == 0)
      names.emplace_back(entry->d_name);
  closedir(dir);
  for (const std::string& name : names) {
    const std::string path = folder + "/" + name;
    int fd = open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) continue;
    platform::CloseInForkedChildren(fd);
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() &&
        SetLock(fd, F_WRLCK, kPresenceByte, false) && StillLinked(fd, path))
      unlink(path.c_str());
    platform::CloseMarkedDescriptor(fd);
  }
}

// Opens the lock file with its presence lock held. Sets *existed when another description holds it; sets
// *owned when the mutex was new and `wantOwner` took the owner lock with it.
int OpenNamedMutex(const std::string& path, bool wantOwner, bool* existed, bool* owned) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    int fd = TryOpenNamedMutex(path, wantOwner, existed, owned);
    if (fd != -2) return fd;
  }
  errno = EBUSY;
  return -1;
}

DWORD ErrnoToError(int error) {
  switch (error) {
    case EACCES:
    case EPERM:
      return ERROR_ACCESS_DENIED;
    case ENOMEM:
      return ERROR_NOT_ENOUGH_MEMORY;
    case ENOENT:
      return ERROR_PATH_NOT_FOUND;
    default:
      return ERROR_INVALID_PARAMETER;
  }
}

}  // namespace

void InitializeCriticalSection(LPCRITICAL_SECTION section) { section->impl = new std::recursive_mutex; }

void EnterCriticalSection(LPCRITICAL_SECTION section) { Impl(section)->lock(); }

BOOL TryEnterCriticalSection(LPCRITICAL_SECTION section) { return Impl(section)->try_lock() ? TRUE : FALSE; }

void LeaveCriticalSection(LPCRITICAL_SECTION section) { Impl(section)->unlock(); }

void DeleteCriticalSection(LPCRITICAL_SECTION section) {
  delete Impl(section);
  section->impl = nullptr;
}

HANDLE CreateEventA(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState, LPCSTR name) {
  if (name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  SetLastError(ERROR_SUCCESS);
  return platform::RegisterHandle(std::make_shared<EventObject>(manualReset != FALSE, initialState != FALSE));
}

BOOL SetEvent(HANDLE event) {
  auto object = platform::LookupHandleAs<EventObject>(event);
  if (!object) return FALSE;
  object->Set();
  return TRUE;
}

BOOL ResetEvent(HANDLE event) {
  auto object = platform::LookupHandleAs<EventObject>(event);
  if (!object) return FALSE;
  object->Reset();
  return TRUE;
}

HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES, BOOL initialOwner, LPCSTR name) {
  if (!name || !name[0]) {
    auto* state = new MutexState;
    state->handles = 1;
    auto object = std::make_shared<MutexObject>(state);
    if (initialOwner) object->TakeInitialOwnership();
    SetLastError(ERROR_SUCCESS);
    return platform::RegisterHandle(object);
  }

  std::string folder;
  if (platform::ShouldFail("CreateMutexA") || !LockFolder(&folder)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  const std::string file = LockFileName(name);

  MutexRegistry& registry = Registry();
  std::unique_lock<std::mutex> lock(registry.mutex);
  auto it = registry.named.find(file);
  if (it != registry.named.end()) {
    // Another handle of this process: the same mutex, already existing.
    ++it->second->handles;
    auto object = std::make_shared<MutexObject>(it->second);
    lock.unlock();
    SetLastError(ERROR_ALREADY_EXISTS);
    return platform::RegisterHandle(object);
  }

  RemoveStaleLockFiles(folder);
  bool existed = false;
  bool owned = false;
  const std::string path = folder + "/" + file;
  int fd = OpenNamedMutex(path, initialOwner != FALSE, &existed, &owned);
  if (fd < 0) {
    SetLastError(ErrnoToError(errno));
    return nullptr;
  }
  auto* state = new MutexState;
  state->key = file;
  state->path = path;
  state->fd = fd;
  state->handles = 1;
  registry.named.emplace(file, state);
  lock.unlock();

  auto object = std::make_shared<MutexObject>(state);
  if (owned) object->TakeInitialOwnership();
  HANDLE handle = platform::RegisterHandle(object);
  SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return handle;
}

BOOL ReleaseMutex(HANDLE mutex) {
  auto object = platform::LookupHandleAs<MutexObject>(mutex);
  if (!object) return FALSE;
  return object->Release() ? TRUE : FALSE;
}

DWORD WaitForSingleObject(HANDLE handle, DWORD ms) {
  auto object = platform::LookupHandle(handle);
  if (!object) return WAIT_FAILED;
  return object->Wait(ms);
}

BOOL CloseHandle(HANDLE handle) {
  if (platform::UnregisterHandle(handle)) return TRUE;
  SetLastError(ERROR_INVALID_HANDLE);
  return FALSE;
}
