#include "base/thread/mutex_section.h"

namespace VuskGameSDK4th::Base::Thread {

bool CMutexSection::Lock(const char* name) {
  switch (m_Mutex.Create(name)) {
    case CMutex::kCreated:
      return true;
    case CMutex::kAlreadyExists:
      m_Mutex.Wait(INFINITE);
      return true;
    default:
      return false;
  }
}

void CMutexSection::Unlock() { m_Mutex.Close(); }

CMutexSection::~CMutexSection() { Unlock(); }

}  // namespace VuskGameSDK4th::Base::Thread
