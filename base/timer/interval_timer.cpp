#include "base/timer/interval_timer.h"

#include <algorithm>

#include "platform/win_thread.h"
#include "platform/win_time.h"

namespace VuskGameSDK4th::Base::Timer {

namespace {
// The longest sleep of the thread; an entry due sooner is polled every millisecond instead.
constexpr DWORD kIdleWaitMs = 50;
constexpr DWORD kPollWaitMs = 1;
}  // namespace

CIntervalTimer::CIntervalTimer() { Start(THREAD_PRIORITY_HIGHEST); }

CIntervalTimer::~CIntervalTimer() {
  KillAll();
  {
    Thread::CCriticalLock lock(&m_Lock);
    if (!m_Walking) _Merge();
  }
  Join();
  // The thread has ended: nothing walks the lists any more.
  m_Active.clear();
  m_Pending.clear();
}

uint32_t CIntervalTimer::Add(Template::function_callback* callable, uint32_t firstDelayMs, uint32_t intervalMs,
                             uint32_t repeatCount) {
  if (!callable) return 0;
  Thread::CCriticalLock lock(&m_Lock);
  // Ids are never 0 (no entry) or 0xFFFFFFFF (the failure value callers may compare with).
  uint32_t id = m_NextId + 1;
  if (id >= 0xFFFFFFFEu) id = 1;
  m_NextId = id;
  auto entry = std::make_unique<Entry>();
  entry->id = id;
  entry->callback.Set(callable);
  entry->firstDelay = firstDelayMs;
  entry->interval = intervalMs;
  entry->repeatCount = repeatCount;
  entry->stamp = timeGetTime();
  m_Pending.push_back(std::move(entry));
  m_WakeEvent.Set();
  return id;
}

void CIntervalTimer::_KillLocked(uint32_t id) {
  for (EntryList* list : {&m_Active, &m_Pending}) {
    auto it = std::find_if(list->begin(), list->end(), [id](const auto& e) { return e->id == id; });
    if (it != list->end()) (*it)->alive = false;
  }
}

void CIntervalTimer::Kill(uint32_t id) {
  Thread::CCriticalLock lock(&m_Lock);
  _KillLocked(id);
  m_WakeEvent.Set();
}

void CIntervalTimer::KillAll() {
  Thread::CCriticalLock lock(&m_Lock);
  for (EntryList* list : {&m_Active, &m_Pending})
    for (auto& entry : *list) entry->alive = false;
  m_WakeEvent.Set();
}

void CIntervalTimer::Pause(uint32_t id) {
  Thread::CCriticalLock lock(&m_Lock);
  uint32_t now = timeGetTime();
  for (EntryList* list : {&m_Active, &m_Pending}) {
    auto it = std::find_if(list->begin(), list->end(), [id](const auto& e) { return e->id == id && !e->paused; });
    if (it == list->end()) continue;
    (*it)->paused = true;
    (*it)->pausedStamp = now;
  }
  m_WakeEvent.Set();
}

void CIntervalTimer::Resume(uint32_t id) {
  Thread::CCriticalLock lock(&m_Lock);
  uint32_t now = timeGetTime();
  for (EntryList* list : {&m_Active, &m_Pending}) {
    for (auto& entry : *list) {
      if (entry->id != id || !entry->paused) continue;
      entry->paused = false;
      entry->stamp = now + entry->stamp - entry->pausedStamp;
    }
  }
  m_WakeEvent.Set();
}

bool CIntervalTimer::_Holds(const EntryList& list, uint32_t id) {
  return std::any_of(list.begin(), list.end(), [id](const auto& e) { return e->id == id; });
}

void CIntervalTimer::WaitRemoved(uint32_t id) {
  if (GetThreadId() == GetCurrentThreadId()) return;
  for (;;) {
    {
      Thread::CCriticalLock lock(&m_Lock);
      if (!_Holds(m_Active, id) && !_Holds(m_Pending, id)) return;
      if (!IsRunning() && !m_Walking) {
        // No thread will free it: do it here. Outside a pass nothing holds a pointer to an entry.
        for (EntryList* list : {&m_Active, &m_Pending})
          list->erase(std::remove_if(list->begin(), list->end(), [id](const auto& e) { return e->id == id; }),
                      list->end());
        return;
      }
    }
    Sleep(0);
  }
}

void CIntervalTimer::_Merge() {
  m_Active.erase(std::remove_if(m_Active.begin(), m_Active.end(), [](const auto& e) { return !e->alive; }),
                 m_Active.end());
  for (auto& entry : m_Pending)
    if (entry->alive) m_Active.push_back(std::move(entry));
  m_Pending.clear();
}

void CIntervalTimer::OnStop() { m_WakeEvent.Set(); }

void CIntervalTimer::ThreadProc() {
  while (IsRunning()) {
    DWORD wait = kIdleWaitMs;
    Thread::CCriticalLock lock(&m_Lock);
    m_Walking = true;
    _Merge();
    // By index: the callbacks may add entries, but only to the pending list, so the active list keeps
    // its elements until the merge below.
    for (size_t i = 0; i < m_Active.size(); ++i) {
      Entry* entry = m_Active[i].get();
      if (!entry->alive || entry->paused) continue;
      uint32_t now = timeGetTime();
      uint32_t elapsed = now - entry->stamp;
      uint32_t due = entry->calls == 0 ? entry->firstDelay : entry->interval;
      if (due > elapsed) {
        // Polled every millisecond while due within the idle wait, never slept up to the due time.
        if (due - elapsed <= wait) wait = kPollWaitMs;
        continue;
      }
      // The next call is measured from this one, not from the time it was due.
      entry->stamp = now;
      lock.Leave();
      entry->callback.Call();
      lock.Enter();
      ++entry->calls;
      if (entry->repeatCount != 0 && entry->repeatCount == entry->calls)
        _KillLocked(entry->id);
      else
        wait = kPollWaitMs;
    }
    _Merge();
    m_Walking = false;
    lock.Leave();
    m_WakeEvent.Wait(wait);
  }
}

}  // namespace VuskGameSDK4th::Base::Timer
