#include "base/thread/mutex.h"

namespace VuskGameSDK4th::Base::Thread {

int CMutex::Create(const char* name) {
  Close();
  m_Handle = CreateMutexA(nullptr, TRUE, name);
  if (!m_Handle) return kFailed;
  return GetLastError() == ERROR_ALREADY_EXISTS ? kAlreadyExists : kCreated;
}

DWORD CMutex::Wait(DWORD ms) {
  if (!m_Handle) return WAIT_FAILED;
  return WaitForSingleObject(m_Handle, ms);
}

void CMutex::Close() {
  if (!m_Handle) return;
  ReleaseMutex(m_Handle);
  CloseHandle(m_Handle);
  m_Handle = nullptr;
}

CMutex::~CMutex() { Close(); }

}  // namespace VuskGameSDK4th::Base::Thread
