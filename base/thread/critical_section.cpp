#include "base/thread/critical_section.h"

#include "base/template/misuse_report.h"
#include "platform/win_thread.h"

namespace VuskGameSDK4th::Base::Thread {

using Template::ReportMisuse;

CCriticalSection::CCriticalSection() { InitializeCriticalSection(&m_Section); }

CCriticalSection::~CCriticalSection() {
  if (m_EnterCount > 0) {
    ReportMisuse("CCriticalSection::~CCriticalSection() Leave()されていないまま解放されようとしている。");
    for (int n = m_EnterCount; n > 0; --n) Leave();
  }
  DeleteCriticalSection(&m_Section);
}

void CCriticalSection::Enter() {
  const DWORD self = GetCurrentThreadId();
  if (m_Owner.load(std::memory_order_relaxed) != self) {
    EnterCriticalSection(&m_Section);
    m_Owner.store(self, std::memory_order_relaxed);
  }
  ++m_OwnerDepth;
  ++m_EnterCount;
}

bool CCriticalSection::TryEnter() {
  const DWORD self = GetCurrentThreadId();
  if (m_Owner.load(std::memory_order_relaxed) != self) {
    if (!TryEnterCriticalSection(&m_Section)) return false;
    m_Owner.store(self, std::memory_order_relaxed);
  }
  ++m_OwnerDepth;
  ++m_EnterCount;
  return true;
}

void CCriticalSection::Leave() {
  if (m_EnterCount == 0) {
    ReportMisuse("CCriticalSection::Leave() Enter()されていないのにLeave()が呼び出された。");
    return;
  }
  --m_EnterCount;
  if (--m_OwnerDepth > 0) return;
  m_OwnerDepth = 0;
  m_Owner.store(0, std::memory_order_relaxed);
  LeaveCriticalSection(&m_Section);
}

CCriticalLock::CCriticalLock(ICriticalSection* section) : m_Section(section) {
  if (!m_Section) ReportMisuse("CCriticalLock::CCriticalLock() 無効なクリティカルセクションが渡された。");
  Enter();
}

void CCriticalLock::Enter() {
  if (m_Section) m_Section->Enter();
  ++m_EnterCount;
}

void CCriticalLock::Leave() {
  if (m_EnterCount == 0) {
    ReportMisuse("CCriticalLock::Leave() Enter()されていないのにLeaveが呼び出された。");
    return;
  }
  --m_EnterCount;
  if (m_Section) m_Section->Leave();
}

CCriticalLock::~CCriticalLock() {
  while (m_EnterCount > 0) Leave();
}

}  // namespace VuskGameSDK4th::Base::Thread
