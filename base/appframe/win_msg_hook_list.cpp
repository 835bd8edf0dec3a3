#include "base/appframe/win_msg_hook_list.h"

#include <algorithm>

namespace VuskGameSDK4th::Base::AppFrame {

void CWinMsgHookList::Add(IWinMsgHook* hook) {
  Thread::CCriticalLock lock(&m_Lock);
  m_Hooks.push_back(hook);
}

void CWinMsgHookList::Remove(IWinMsgHook* hook) {
  Thread::CCriticalLock lock(&m_Lock);
  m_Hooks.erase(std::remove(m_Hooks.begin(), m_Hooks.end(), hook), m_Hooks.end());
}

void CWinMsgHookList::Clear() {
  Thread::CCriticalLock lock(&m_Lock);
  m_Hooks.clear();
}

LRESULT CWinMsgHookList::Dispatch(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, WNDPROC previous,
                                  bool callDefault) {
  Thread::CCriticalLock lock(&m_Lock);
  // A hook may add or remove hooks of this list while it runs (the lock is re-entrant for this thread):
  // walk a copy, and skip entries removed meanwhile, so the walk never reads past a changed vector.
  const std::vector<IWinMsgHook*> hooks = m_Hooks;
  for (IWinMsgHook* hook : hooks) {
    if (std::find(m_Hooks.begin(), m_Hooks.end(), hook) == m_Hooks.end()) continue;
    if (const LRESULT result = hook->OnWinMessage(hwnd, message, wParam, lParam)) return result;
  }
  if (!callDefault) return 0;
  return previous ? CallWindowProcA(previous, hwnd, message, wParam, lParam)
                  : DefWindowProcA(hwnd, message, wParam, lParam);
}

}  // namespace VuskGameSDK4th::Base::AppFrame
