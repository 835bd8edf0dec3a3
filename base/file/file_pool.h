#pragma once
// Opens files in the background, one request at a time on a thread of lowest priority, so that data the
// story will need soon has been read (and pack entries inflated) before it is asked for. The opened files
// are kept until Clear; CFile::Load still opens its own copy.

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "base/thread/critical_section.h"
#include "base/thread/event_manual.h"
#include "base/thread/thread.h"

namespace VuskGameSDK4th::Base::Thread {
template <class T>
T& GetLazySingleton();
}

namespace VuskGameSDK4th::Base::File {

class CFileImpl;

class CFilePool : public Thread::CThread {
 public:
  /// The process's pool, built on first use (its thread starts then) and destroyed at exit.
  static CFilePool& GetInstance();
  ~CFilePool() override;

  /// Queues a path (an exact duplicate of a queued path is merged); false for an empty path.
  bool PreloadFile(const char* path);
  /// Closes and forgets every request; waits while a file is being opened.
  void Clear();
  /// The implementation a request for exactly this path has opened, handed over to the caller (who gives it
  /// back through Return; Clear leaves it alone meanwhile). Never held behind the open of another file.
  /// While the pool's thread is opening this very request, waits for it up to `waitMs` milliseconds; when
  /// the open ends later, null, and the request stays until Clear. A request still queued is dropped, so that
  /// the caller, who opens the file itself, does not find it read a second time behind its back. Null also
  /// when there is no such request or its open failed (that request is dropped too).
  CFileImpl* Take(const char* path, uint32_t waitMs = 0);
  /// Takes back an implementation handed out for a request; the request goes when no one holds it. Never
  /// held behind an open either.
  void Return(CFileImpl* impl);
  void OnStop() override;

  /// For tests: requests queued, and how many of them have been opened.
  size_t GetRequestCount();
  size_t GetLoadedCount();
  /// For tests: whether the thread is opening the request for exactly this path.
  bool IsOpening(const char* path);

 private:
  friend CFilePool& Thread::GetLazySingleton<CFilePool>();
  CFilePool();
  void ThreadProc() override;

  struct Request {
    bool requested = true;
    bool loaded = false;
    bool opening = false;  // the thread is opening it, outside m_ListLock
    int refCount = 0;
    std::string path;
    CFileImpl* impl = nullptr;
  };
  static void _Delete(Request* request);

  // m_Section is held by the thread through each open, so PreloadFile and Clear wait for it; m_ListLock
  // (taken inside m_Section where both are held) guards the list and the requests' fields and is never held
  // through an open, so Take and Return look at the list while another file is being opened. The request
  // being opened is never removed meanwhile: only Clear and the destructor (behind m_Section) remove queued
  // requests, and Take and Return remove only requests that are not being opened.
  std::vector<Request*> m_Requests;
  Thread::CCriticalSection m_Section;
  std::mutex m_ListLock;
  std::condition_variable m_Opened;  // an open has ended
  Thread::CEventManual m_Event;
  DWORD m_CreatorThreadId;
};

}  // namespace VuskGameSDK4th::Base::File
