#include "base/thread/event.h"

namespace VuskGameSDK4th::Base::Thread {

CEvent::CEvent() : CEvent(false) {}

CEvent::CEvent(bool manualReset) : m_ManualReset(manualReset) { Create(); }

CEvent::~CEvent() { Close(); }

bool CEvent::Create() {
  Close();
  HANDLE handle = CreateEventA(nullptr, m_ManualReset ? TRUE : FALSE, FALSE, nullptr);
  CCriticalLock lock(&m_Section);
  m_Handle = handle;
  return m_Handle != nullptr;
}

void CEvent::Close() {
  CCriticalLock lock(&m_Section);
  if (!m_Handle) return;
  CloseHandle(m_Handle);
  m_Handle = nullptr;
}

void CEvent::Set() {
  CCriticalLock lock(&m_Section);
  if (!m_Handle) return;
  SetEvent(m_Handle);
  m_Set = true;
}

void CEvent::Reset() {
  CCriticalLock lock(&m_Section);
  if (!m_Handle) return;
  ResetEvent(m_Handle);
  m_Set = false;
}

DWORD CEvent::Wait(DWORD ms) {
  HANDLE handle = GetHandle();
  if (!handle) return WAIT_FAILED;
  return WaitForSingleObject(handle, ms);
}

bool CEvent::IsSet() {
  CCriticalLock lock(&m_Section);
  return m_Set;
}

HANDLE CEvent::GetHandle() {
  CCriticalLock lock(&m_Section);
  return m_Handle;
}

}  // namespace VuskGameSDK4th::Base::Thread
