#pragma once
// Exclusive use of a named mutex for a stretch of work, across processes.

#include "base/thread/mutex.h"

namespace VuskGameSDK4th::Base::Thread {

class CMutexSection {
 public:
  CMutexSection() = default;
  CMutexSection(const CMutexSection&) = delete;
  CMutexSection& operator=(const CMutexSection&) = delete;

  /// True once the calling thread owns the mutex of that name; blocks without limit while another
  /// holder has it. False when the mutex could not be made.
  virtual bool Lock(const char* name);
  virtual void Unlock();
  virtual ~CMutexSection();

 private:
  CMutex m_Mutex;
};

}  // namespace VuskGameSDK4th::Base::Thread
