#include "base/thread/thread.h"

#include "base/thread/thread_manager.h"

namespace VuskGameSDK4th::Base::Thread {

CThread::CThread() = default;

CThread::~CThread() { Join(); }

bool CThread::Start(int priority) {
  // The previous run ends before the lock is taken: its body may still call this object's methods (its
  // own priority, Stop, ...) on the way out, and those take the lock.
  Join();
  CCriticalLock lock(&m_Section);
  while (m_Handle && GetCurrentThreadId() != m_ThreadId) {
    // Another caller started a run in between.
    lock.Leave();
    Join();
    lock.Enter();
  }
  if (m_Handle) {
    // Started again from its own body: that run is this thread, which goes on until it returns.
    CloseHandle(m_Handle);
    m_Handle = nullptr;
  }

  m_StartEvent.Reset();
  m_StopEvent.Reset();
  m_Running = true;
  m_RunCallback = m_Callback;

  unsigned id = 0;
  uintptr_t handle =
      _beginthreadex(nullptr, kStackSize, &CThread::ThreadEntry, this, priority != 0 ? CREATE_SUSPENDED : 0, &id);
  if (!handle) {
    m_ThreadId = 0;
    // No thread runs, so none may be reported as running.
    m_Running = false;
    return false;
  }
  m_Handle = reinterpret_cast<HANDLE>(handle);
  m_ThreadId = id;
  if (priority != 0) {
    SetPriority(priority);
    ResumeThread(m_Handle);
  }
  // Holding the lock is safe here: registering and setting the event do not need it.
  m_StartEvent.Wait(INFINITE);
  return true;
}

unsigned CThread::ThreadEntry(void* self) {
  static_cast<CThread*>(self)->RunBody();
  return 0;
}

void CThread::RunBody() {
  // Read while Start still waits for this run to register, so nothing else touches it; the copy keeps the
  // callable alive for the whole run, whatever the object is given meanwhile.
  const Template::function_callback_obj<void> callback = m_RunCallback;
  // Start stores the same id once thread creation returns, which may be after this body has begun.
  m_ThreadId = GetCurrentThreadId();
  IThreadManager* manager = CThreadManager::GetInstance();
  manager->Register(this);
  m_StartEvent.Set();

  if (!callback.IsEmpty()) {
    callback.Call();
  } else {
    ThreadProc();
  }

  Stop();
  // The last use of this object: once unregistered, its owner may destroy it.
  manager->Unregister(this);
}

void CThread::Join() {
  CCriticalLock lock(&m_Section);
  Stop();
  if (m_Handle && GetCurrentThreadId() != m_ThreadId) {
    HANDLE handle = m_Handle;
    m_Handle = nullptr;
    m_ThreadId = kNoThreadId;
    lock.Leave();
    WaitForSingleObject(handle, INFINITE);
    lock.Enter();
    CloseHandle(handle);
  }
}

void CThread::Stop() {
  m_Running = false;
  m_StopEvent.Set();
  OnStop();
}

DWORD CThread::Suspend() {
  CCriticalLock lock(&m_Section);
  return m_Handle ? SuspendThread(m_Handle) : 0;
}

DWORD CThread::Resume() {
  CCriticalLock lock(&m_Section);
  return m_Handle ? ResumeThread(m_Handle) : 0;
}

bool CThread::IsRunning() { return m_Running; }

int CThread::GetPriority() {
  CCriticalLock lock(&m_Section);
  return m_Handle ? GetThreadPriority(m_Handle) : 0;
}

bool CThread::SetPriority(int priority) {
  CCriticalLock lock(&m_Section);
  return m_Handle && SetThreadPriority(m_Handle, priority);
}

DWORD CThread::GetThreadId() { return m_ThreadId; }

DWORD CThread::WaitStop(DWORD ms) {
  if (ms == 0 || GetCurrentThreadId() != m_ThreadId) return 0;
  return m_StopEvent.Wait(ms);
}

bool CThread::StartCallback(Template::function_callback* callable, int priority) {
  {
    // A run still going keeps its own copy of the previous callable until it ends.
    CCriticalLock lock(&m_Section);
    m_Callback.Set(callable);
  }
  // Not under the lock: Start waits for the previous run to end.
  return Start(priority);
}

void CThread::SetCallback(Template::function_callback* callable) {
  CCriticalLock lock(&m_Section);
  m_Callback.Set(callable);
}

}  // namespace VuskGameSDK4th::Base::Thread
