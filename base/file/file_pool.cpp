#include "base/file/file_pool.h"

#include "base/thread/application_attacher.h"
#include "base/thread/global_critical_section.h"
#include "base/file/file_impl.h"
#include "platform/win_thread.h"
#include "platform/win_time.h"

namespace VuskGameSDK4th::Base::File {

using Thread::CCriticalLock;

CFilePool& CFilePool::GetInstance() { return Thread::GetLazySingleton<CFilePool>(); }

CFilePool::CFilePool() : m_CreatorThreadId(GetCurrentThreadId()) { Start(THREAD_PRIORITY_LOWEST); }

CFilePool::~CFilePool() {
  {
    CCriticalLock lock(&m_Section);
    Stop();
    m_Event.Set();
    for (Request* request : m_Requests) _Delete(request);
    m_Requests.clear();
  }
  Join();
}

void CFilePool::_Delete(Request* request) {
  if (request->impl != nullptr) request->impl->Close();
  delete request->impl;
  delete request;
}

void CFilePool::OnStop() { m_Event.Set(); }

bool CFilePool::PreloadFile(const char* path) {
  if (path == nullptr || *path == '\0') return false;
  CCriticalLock lock(&m_Section);
  for (const Request* request : m_Requests)
    if (request->requested && request->path == path) return true;
  auto* request = new Request;
  request->path = path;
  request->impl = new CFileImpl;
  m_Requests.push_back(request);
  m_Event.Set();
  return true;
}

void CFilePool::Clear() {
  CCriticalLock lock(&m_Section);
  for (auto it = m_Requests.begin(); it != m_Requests.end();) {
    if ((*it)->requested) {
      _Delete(*it);
      it = m_Requests.erase(it);
    } else {
      ++it;
    }
  }
}

CFileImpl* CFilePool::Take(const char* path) {
  if (path == nullptr || *path == '\0' || m_Opening.load()) return nullptr;
  CCriticalLock lock(&m_Section);
  for (auto it = m_Requests.begin(); it != m_Requests.end(); ++it) {
    Request* request = *it;
    if (!request->requested || request->path != path) continue;
    if (!request->loaded || !request->impl->IsOpen()) {
      _Delete(request);
      m_Requests.erase(it);
      return nullptr;
    }
    request->requested = false;
    request->refCount = 1;
    return request->impl;
  }
  return nullptr;
}

void CFilePool::Return(CFileImpl* impl) {
  CCriticalLock lock(&m_Section);
  for (auto it = m_Requests.begin(); it != m_Requests.end(); ++it) {
    if ((*it)->impl != impl) continue;
    if (--(*it)->refCount <= 0) {
      _Delete(*it);
      m_Requests.erase(it);
    }
    return;
  }
  // Not one of ours (any more): it still has to go.
  delete impl;
}

size_t CFilePool::GetRequestCount() {
  CCriticalLock lock(&m_Section);
  return m_Requests.size();
}

size_t CFilePool::GetLoadedCount() {
  CCriticalLock lock(&m_Section);
  size_t n = 0;
  for (const Request* request : m_Requests) n += request->loaded ? 1 : 0;
  return n;
}

void CFilePool::ThreadProc() {
  // Attached to the creating thread's application, as the engine's other threads are, so that objects
  // which look up their window by thread find the same one.
  Thread::AttachToApplicationOf(m_CreatorThreadId);
  while (IsRunning()) {
    {
      CCriticalLock lock(&m_Section);
      // At most one open a pass.
      for (Request* request : m_Requests) {
        if (request->loaded) continue;
        m_Opening = true;
        request->impl->Load(request->path.c_str());  // a failed open is simply done with
        m_Opening = false;
        request->loaded = true;
        break;
      }
      // Reset only when nothing is left to open; a request queued meanwhile has set the event again.
      bool anyUnloaded = false;
      for (const Request* request : m_Requests) anyUnloaded = anyUnloaded || !request->loaded;
      if (!anyUnloaded) m_Event.Reset();
    }
    // Looked at after the reset: Stop (from the thread manager, without the pool's lock) clears the running
    // flag before it sets the event, so a stop that came just before the reset is seen here and one that
    // comes after it leaves the event set. Checked before it, a stop could be lost and the wait below
    // would never end.
    if (!IsRunning()) break;
    m_Event.Wait(INFINITE);
    Sleep(5);
  }
}

bool PreloadFile(const char* path) { return CFilePool::GetInstance().PreloadFile(path); }

}  // namespace VuskGameSDK4th::Base::File
