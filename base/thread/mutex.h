#pragma once
// A named mutex shared between processes (the single-instance guards and the shared-memory link use it).

#include "platform/win_sync.h"

namespace VuskGameSDK4th::Base::Thread {

class CMutex {
 public:
  /// What Create reports.
  enum CreateResult { kFailed = 0, kCreated = 1, kAlreadyExists = 2 };

  CMutex() = default;
  CMutex(const CMutex&) = delete;
  CMutex& operator=(const CMutex&) = delete;

  /// Closes any previous handle, then creates the mutex initially owned: kCreated (owned by the calling
  /// thread), kAlreadyExists (the handle is open but not owned) or kFailed. A null or empty name makes an
  /// unnamed mutex, which is always created.
  virtual int Create(const char* name);
  /// Waits on the handle (INFINITE allowed); WAIT_FAILED without one.
  virtual DWORD Wait(DWORD ms);
  /// Releases (when the calling thread owns it) and closes the handle.
  virtual void Close();
  virtual ~CMutex();

 private:
  HANDLE m_Handle = nullptr;
};

}  // namespace VuskGameSDK4th::Base::Thread
