#pragma once
// Opens files in the background, one request at a time on a thread of lowest priority, so that data the
// story will need soon has been read (and pack entries inflated) before it is asked for. The opened files
// are kept until Clear; CFile::Load still opens its own copy.

#include <atomic>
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
  /// back through Return; Clear leaves it alone meanwhile). A request not opened yet is dropped, so that the
  /// caller, who opens the file itself, does not find it read a second time behind its back. Null when there is
  /// no such request or it has not been opened, and at once while the pool is opening a file: the caller
  /// (the game thread) is not held behind an open on a thread of lowest priority.
  CFileImpl* Take(const char* path);
  /// Takes back an implementation handed out for a request; the request goes when no one holds it.
  void Return(CFileImpl* impl);
  void OnStop() override;

  /// For tests: requests queued, and how many of them have been opened.
  size_t GetRequestCount();
  size_t GetLoadedCount();

 private:
  friend CFilePool& Thread::GetLazySingleton<CFilePool>();
  CFilePool();
  void ThreadProc() override;

  struct Request {
    bool requested = true;
    bool loaded = false;
    int refCount = 0;
    std::string path;
    CFileImpl* impl = nullptr;
  };
  static void _Delete(Request* request);

  std::vector<Request*> m_Requests;
  Thread::CCriticalSection m_Section;
  Thread::CEventManual m_Event;
  std::atomic<bool> m_Opening{false};  // the thread is opening a request (it holds the lock meanwhile)
  DWORD m_CreatorThreadId;
};

}  // namespace VuskGameSDK4th::Base::File
