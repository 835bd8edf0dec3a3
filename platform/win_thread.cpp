#include "platform/win_thread.h"

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "platform/kernel_object.h"
#include "platform/profile.h"
#include "platform/user_internal.h"

namespace {

class ThreadObject : public platform::KernelObject {
 public:
  ThreadObject(_beginthreadex_proc_type start, void* argument, DWORD suspendCount)
      : m_start(start), m_argument(argument), m_suspendCount(suspendCount) {}

  DWORD Wait(DWORD ms) override {
    platform::MonitorLock lock(m_monitor);
    return m_monitor.WaitUntil(platform::Monitor::Deadline(ms), [this] { return m_finished; }) ? WAIT_OBJECT_0
                                                                                                : WAIT_TIMEOUT;
  }

  // Runs on the new thread; `self` is the thread's own reference.
  static void* Entry(void* raw) {
    std::shared_ptr<ThreadObject> self(std::move(*static_cast<std::shared_ptr<ThreadObject>*>(raw)));
    delete static_cast<std::shared_ptr<ThreadObject>*>(raw);
    {
      platform::MonitorLock lock(self->m_monitor);
      self->m_id = GetCurrentThreadId();
      self->m_monitor.NotifyAll();
      self->m_monitor.WaitUntil(platform::Monitor::Deadline(INFINITE), [&] { return self->m_suspendCount == 0; });
    }
    self->m_start(self->m_argument);  // the exit code is not kept: nothing here asks for it
    // The thread's windows and a display it owns end before anyone learns that the thread has: a waiter
    // may be main, about to end the process under a display still shutting down.
    platform::user::EndThread();
    platform::MonitorLock lock(self->m_monitor);
    self->m_finished = true;
    self->m_monitor.NotifyAll();
    return nullptr;
  }

  DWORD WaitForId() {
    platform::MonitorLock lock(m_monitor);
    m_monitor.WaitUntil(platform::Monitor::Deadline(INFINITE), [this] { return m_id != 0; });
    return m_id;
  }

  void SetPriority(int priority) {
    platform::MonitorLock lock(m_monitor);
    m_priority = priority;
    // Linux nice values are per thread; raising fails without privileges and is then simply skipped. Done
    // under the monitor: a thread that has not finished still owns its id, so no other thread is reniced.
    if (!m_finished) setpriority(PRIO_PROCESS, static_cast<id_t>(m_id), NiceFor(priority));
  }
  int GetPriority() {
    platform::MonitorLock lock(m_monitor);
    return m_priority;
  }

  DWORD Suspend() {
    platform::MonitorLock lock(m_monitor);
    return m_suspendCount++;
  }
  DWORD Resume() {
    platform::MonitorLock lock(m_monitor);
    DWORD previous = m_suspendCount;
    if (m_suspendCount > 0 && --m_suspendCount == 0) m_monitor.NotifyAll();
    return previous;
  }

 private:
  static int NiceFor(int priority) {
    switch (priority) {
      case THREAD_PRIORITY_IDLE: return 19;
      case THREAD_PRIORITY_LOWEST: return 10;
      case THREAD_PRIORITY_BELOW_NORMAL: return 5;
      case THREAD_PRIORITY_ABOVE_NORMAL: return -5;
      case THREAD_PRIORITY_HIGHEST: return -10;
      case THREAD_PRIORITY_TIME_CRITICAL: return -20;
      default: return 0;
    }
  }

  platform::Monitor m_monitor;
  const _beginthreadex_proc_type m_start;
  void* const m_argument;
  DWORD m_suspendCount;
  DWORD m_id = 0;
  int m_priority = THREAD_PRIORITY_NORMAL;
  bool m_finished = false;
};

bool IsKnownPriority(int priority) {
  switch (priority) {
    case THREAD_PRIORITY_IDLE:
    case THREAD_PRIORITY_LOWEST:
    case THREAD_PRIORITY_BELOW_NORMAL:
    case THREAD_PRIORITY_NORMAL:
    case THREAD_PRIORITY_ABOVE_NORMAL:
    case THREAD_PRIORITY_HIGHEST:
    case THREAD_PRIORITY_TIME_CRITICAL:
      return true;
    default:
      return false;
  }
}

thread_local int t_comCount = 0;

}  // namespace

uintptr_t _beginthreadex(void* security, unsigned stackSize, _beginthreadex_proc_type start, void* argument,
                         unsigned initFlag, unsigned* threadId) {
  if (security || !start) {
    errno = EINVAL;
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (platform::ShouldFail("_beginthreadex")) {
    errno = EAGAIN;
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
  auto object = std::make_shared<ThreadObject>(start, argument, (initFlag & CREATE_SUSPENDED) ? 1u : 0u);

  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  if (stackSize != 0) {
    size_t size = stackSize < PTHREAD_STACK_MIN ? PTHREAD_STACK_MIN : stackSize;
    pthread_attr_setstacksize(&attr, size);
  }
  auto* reference = new std::shared_ptr<ThreadObject>(object);
  pthread_t thread;
  int rc = pthread_create(&thread, &attr, &ThreadObject::Entry, reference);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    delete reference;
    errno = rc;
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
  // The id is known once the thread has begun, which it does even when created suspended.
  DWORD id = object->WaitForId();
  if (threadId) *threadId = id;
  return reinterpret_cast<uintptr_t>(platform::RegisterHandle(object));
}

BOOL SetThreadPriority(HANDLE thread, int priority) {
  auto object = platform::LookupHandleAs<ThreadObject>(thread);
  if (!object) return FALSE;
  if (!IsKnownPriority(priority)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  object->SetPriority(priority);
  return TRUE;
}

int GetThreadPriority(HANDLE thread) {
  auto object = platform::LookupHandleAs<ThreadObject>(thread);
  return object ? object->GetPriority() : THREAD_PRIORITY_ERROR_RETURN;
}

DWORD SuspendThread(HANDLE thread) {
  auto object = platform::LookupHandleAs<ThreadObject>(thread);
  return object ? object->Suspend() : static_cast<DWORD>(-1);
}

DWORD ResumeThread(HANDLE thread) {
  auto object = platform::LookupHandleAs<ThreadObject>(thread);
  return object ? object->Resume() : static_cast<DWORD>(-1);
}

DWORD GetCurrentThreadId() {
  thread_local const DWORD id = static_cast<DWORD>(gettid());
  return id;
}

HRESULT CoInitialize(LPVOID) {
  if (platform::ShouldFail("CoInitialize")) return E_FAIL;
  return t_comCount++ == 0 ? S_OK : S_FALSE;
}

void CoUninitialize() {
  if (t_comCount > 0) --t_comCount;
}

namespace platform {
int GetComInitCountForTesting() { return t_comCount; }
}  // namespace platform
