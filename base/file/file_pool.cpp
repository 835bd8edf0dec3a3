#include "base/file/file_pool.h"

#include <algorithm>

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
    std::lock_guard<std::mutex> list(m_ListLock);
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
  std::lock_guard<std::mutex> list(m_ListLock);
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
  std::lock_guard<std::mutex> list(m_ListLock);
  for (auto it = m_Requests.begin(); it != m_Requests.end();) {
    if ((*it)->requested) {
      _Delete(*it);
      it = m_Requests.erase(it);
    } else {
      ++it;
    }
  }
}

CFileImpl* CFilePool::Take(const char* path, uint32_t waitMs) {
  if (path == nullptr || *path == '\0') return nullptr;
  std::unique_lock<std::mutex> list(m_ListLock);
  auto find = [&] {
    return std::find_if(m_Requests.begin(), m_Requests.end(),
                        [&](const Request* request) { return request->requested && request->path == path; });
  };
  auto it = find();
  if (it != m_Requests.end() && (*it)->opening) {
    // The open may end with the request gone (a Clear right after it): looked up again each time.
    m_Opened.wait_for(list, std::chrono::milliseconds(waitMs), [&] {
      it = find();
      return it == m_Requests.end() || !(*it)->opening;
    });
    if (it != m_Requests.end() && (*it)->opening) return nullptr;
  }
  if (it == m_Requests.end()) return nullptr;
  Request* request = *it;
  if (!request->loaded || !request->impl->IsOpen()) {
    _Delete(request);
    m_Requests.erase(it);
    return nullptr;
  }
  request->requested = false;
  request->refCount = 1;
  return request->impl;
}

void CFilePool::Return(CFileImpl* impl) {
  std::lock_guard<std::mutex> list(m_ListLock);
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
  std::lock_guard<std::mutex> list(m_ListLock);
  return m_Requests.size();
}

size_t CFilePool::GetLoadedCount() {
  std::lock_guard<std::mutex> list(m_ListLock);
  size_t n = 0;
  for (const Request* request : m_Requests) n += request->loaded ? 1 : 0;
  return n;
}

bool CFilePool::IsOpening(const char* path) {
  std::lock_guard<std::mutex> list(m_ListLock);
  for (const Request* request : m_Requests)
    if (request->opening && request->path == path) return true;
  return false;
}

void CFilePool::ThreadProc() {
  // Attached to the creating thread's application, as the engine's other threads are, so that objects
  // which look up their window by thread find the same one.
  Thread::AttachToApplicationOf(m_CreatorThreadId);
  while (IsRunning()) {
    {
      CCriticalLock lock(&m_Section);
      // At most one open a pass.
      Request* next = nullptr;
      {
        std::lock_guard<std::mutex> list(m_ListLock);
        for (Request* request : m_Requests) {
          if (request->loaded) continue;
          next = request;
          next->opening = true;
          break;
        }
      }
      if (next != nullptr) {
        next->impl->Load(next->path.c_str());  // a failed open is simply done with
        {
          std::lock_guard<std::mutex> list(m_ListLock);
          next->opening = false;
          next->loaded = true;
        }
        m_Opened.notify_all();
      }
      // Reset only when nothing is left to open; a request queued meanwhile has set the event again.
      std::lock_guard<std::mutex> list(m_ListLock);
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
