#include "platform/fork_child.h"

#include <errno.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <new>
#include <utility>

extern char** environ;

namespace platform {
namespace {

// The marked descriptors, each stored as its number + 1 (0: a free place). Guarded by a spin lock that the
// fork's prepare handler takes too, so that no fork falls between a mark and its descriptor's close: a
// child never closes a number that has meanwhile been given to another file, nor keeps a marked one. A
// spin lock, not a mutex: the child releases it with an atomic store, which a child of a threaded process
// may do.
constexpr int kPlaces = 256;
std::atomic<int> g_marked[kPlaces];
std::atomic_flag g_guard = ATOMIC_FLAG_INIT;

void Lock() {
  while (g_guard.test_and_set(std::memory_order_acquire)) sched_yield();
}
void Unlock() { g_guard.clear(std::memory_order_release); }

// A plain pointer (no constructor or destructor of a thread's own), so reading it in the child takes no lock
// of the dynamic loader. It points into the innermost scope of the thread.
thread_local const ForkedChildScope::State* t_scope = nullptr;

// --- Children that end on a close request ---------------------------------------------------------------
//
// A child forked under a scope that asks for it sends this process a process descriptor of itself (which,
// unlike its number, never names another process once it has ended) through its scope's socket, before
// anything of the library that forked it runs. The close request's handler takes the descriptors from every
// scope's socket and ends their processes. A child that sends after the handler looked is one forked after
// the request was recorded, or one that reads the record after sending: the record lies in memory this
// process shares with its children, and is written before the handler looks, read after the child sent, so
// each child is either ended by the handler or ends itself.

struct SharedRecord {
  std::atomic<int> closeRequested{0};
};
static_assert(std::atomic<int>::is_always_lock_free);

// The shared record is made by the first scope that asks for it (not at the program's start: a box may be
// shown while the program's objects are still being made). Until then the request is recorded in this
// process's own, which the making copies: each of the two sides writes its own and then reads the other's,
// so the request reaches the shared record either way.
constinit SharedRecord g_own;
std::atomic<SharedRecord*> g_shared{nullptr};

void MakeSharedRecord() {
  if (g_shared.load() != nullptr) return;
  void* page = mmap(nullptr, sizeof(SharedRecord), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (page == MAP_FAILED) return;  // a child forked after the request still sees this process's own
  SharedRecord* made = new (page) SharedRecord;
  SharedRecord* none = nullptr;
  if (!g_shared.compare_exchange_strong(none, made)) {
    munmap(page, sizeof(SharedRecord));
    return;
  }
  if (g_own.closeRequested.load() != 0) made->closeRequested.store(1);
}

void RecordCloseRequest(int value) {
  g_own.closeRequested.store(value);
  if (SharedRecord* shared = g_shared.load()) shared->closeRequested.store(value);
}

bool CloseRequestRecorded() {
  const SharedRecord* shared = g_shared.load();
  return (shared != nullptr ? shared : &g_own)->closeRequested.load() != 0;
}

// The receiving ends of the scopes' sockets, each stored as its number + 1 (0: a free place), and how many
// handlers are looking at them: a scope that ends takes its place away and then waits for those.
constexpr int kWatchPlaces = 16;
std::atomic<int> g_watches[kWatchPlaces];
std::atomic<int> g_handlersLooking{0};

int PidfdOpen(pid_t pid) { return static_cast<int>(syscall(SYS_pidfd_open, pid, 0)); }

bool SendDescriptor(int socket, int fd) {
  char byte = 0;
  iovec data{&byte, 1};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  msghdr message{};
  message.msg_iov = &data;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  cmsghdr* header = CMSG_FIRSTHDR(&message);
  header->cmsg_level = SOL_SOCKET;
  header->cmsg_type = SCM_RIGHTS;
  header->cmsg_len = CMSG_LEN(sizeof(int));
  std::memcpy(CMSG_DATA(header), &fd, sizeof(int));
  return sendmsg(socket, &message, MSG_DONTWAIT | MSG_NOSIGNAL) == 1;
}

// The next descriptor waiting in `socket`, or -1 when none waits.
int ReceiveDescriptor(int socket) {
  char byte = 0;
  iovec data{&byte, 1};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  msghdr message{};
  message.msg_iov = &data;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  for (;;) {
    const ssize_t got = recvmsg(socket, &message, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return -1;
    const cmsghdr* header = CMSG_FIRSTHDR(&message);
    if (header == nullptr || header->cmsg_level != SOL_SOCKET || header->cmsg_type != SCM_RIGHTS) continue;
    int fd = -1;
    std::memcpy(&fd, CMSG_DATA(header), sizeof(int));
    return fd;
  }
}

// --- The fork's handlers -------------------------------------------------------------------------------

void BeforeFork() { Lock(); }
void AfterForkInParent() { Unlock(); }
void AfterForkInChild() {
  const ForkedChildScope::State* scope = t_scope;
  t_scope = nullptr;  // the child's own children are not bound to it
  if (scope != nullptr && scope->watchSend >= 0) {
    const int self = PidfdOpen(getpid());
    if (self >= 0) {
      SendDescriptor(scope->watchSend, self);
      close(self);
    }
    if (CloseRequestRecorded()) raise(SIGKILL);
  }
  // A copy of this process that never execs has the close signals' handler too: what it records stays its
  // own, and it looks in none of this process's sockets (their numbers may name its own files soon).
  g_shared.store(nullptr);
  for (std::atomic<int>& place : g_watches) place.store(0);
  // The child's copies go (the scope's sockets among them); the descriptions, and their locks, stay with the
  // parent.
  for (std::atomic<int>& place : g_marked) {
    const int stored = place.load(std::memory_order_relaxed);
    if (stored == 0) continue;
    close(stored - 1);
    place.store(0, std::memory_order_relaxed);
  }
  Unlock();
  if (scope == nullptr) return;
  if (scope->environment != nullptr) environ = scope->environment;
  if (!scope->endWithThread) return;
  // The signal comes when the thread that forked ends (with the process at the latest). A parent that died
  // before this line sends none: the child then has another parent already (the reaper that took it, never
  // a new process under the old number, which the reaper existed before).
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != scope->process) raise(SIGKILL);
}

bool RegisterHandlers() {
  static const bool registered = pthread_atfork(BeforeFork, AfterForkInParent, AfterForkInChild) == 0;
  return registered;
}

}  // namespace

bool CloseInForkedChildren(int fd) {
  if (fd < 0 || !RegisterHandlers()) return false;
  Lock();
  bool placed = false;
  for (std::atomic<int>& place : g_marked) {
    if (place.load(std::memory_order_relaxed) != 0) continue;
    place.store(fd + 1, std::memory_order_relaxed);
    placed = true;
    break;
  }
  Unlock();
  return placed;
}

void CloseMarkedDescriptor(int fd) {
  if (fd < 0) return;
  Lock();
  for (std::atomic<int>& place : g_marked)
    if (place.load(std::memory_order_relaxed) == fd + 1) place.store(0, std::memory_order_relaxed);
  close(fd);
  Unlock();
}

ForkedChildScope::ForkedChildScope(ForkedChildTerms terms) : m_outer(t_scope) {
  RegisterHandlers();
  if (m_outer != nullptr) m_state = *m_outer;
  m_state.process = getpid();
  m_state.endWithThread = m_state.endWithThread || terms.endWithThisThread;
  if (terms.environment) {
    m_entries = std::move(*terms.environment);
    for (std::string& e : m_entries) m_environment.push_back(e.data());
    m_environment.push_back(nullptr);
    m_state.environment = m_environment.data();
  }
  if (terms.endOnCloseRequest && m_state.watchSend < 0) {
    MakeSharedRecord();
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0, ends) == 0) {
      // Neither end stays in any child: the child sends before its copies are closed.
      const bool marked = CloseInForkedChildren(ends[0]) && CloseInForkedChildren(ends[1]);
      bool placed = false;
      for (std::atomic<int>& place : g_watches) {
        int free = 0;
        if (marked && place.compare_exchange_strong(free, ends[0] + 1)) {
          placed = true;
          break;
        }
      }
      if (placed) {
        m_watchReceive = ends[0];
        m_state.watchSend = ends[1];
      } else {  // every place taken: this scope's children wait as any other's
        CloseMarkedDescriptor(ends[0]);
        CloseMarkedDescriptor(ends[1]);
      }
    }
  }
  t_scope = &m_state;
}

ForkedChildScope::~ForkedChildScope() {
  t_scope = m_outer;
  if (m_watchReceive < 0) return;
  for (std::atomic<int>& place : g_watches) {
    int mine = m_watchReceive + 1;
    if (place.compare_exchange_strong(mine, 0)) break;
  }
  // A handler that found the place before it was taken away is done with it before the socket closes.
  while (g_handlersLooking.load() != 0) sched_yield();
  // The children that sent themselves have been waited for (or ended): their descriptors only go.
  for (int child; (child = ReceiveDescriptor(m_watchReceive)) >= 0;) close(child);
  CloseMarkedDescriptor(m_watchReceive);
  CloseMarkedDescriptor(m_state.watchSend);
}

bool ForkedChildScope::CloseRequested() { return CloseRequestRecorded(); }

void EndChildrenForClose() {
  const int savedErrno = errno;
  RecordCloseRequest(1);
  g_handlersLooking.fetch_add(1);
  for (std::atomic<int>& place : g_watches) {
    const int stored = place.load();
    if (stored == 0) continue;
    for (int child; (child = ReceiveDescriptor(stored - 1)) >= 0;) {
      syscall(SYS_pidfd_send_signal, child, SIGKILL, nullptr, 0);
      close(child);
    }
  }
  g_handlersLooking.fetch_sub(1);
  errno = savedErrno;
}

void KeepChildrenAfterClose() { RecordCloseRequest(0); }

}  // namespace platform
