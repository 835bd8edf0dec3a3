#pragma once
// The ordered hook list of one window.

#include <vector>

#include "base/appframe/win_msg_hook.h"
#include "base/thread/critical_section.h"

namespace VuskGameSDK4th::Base::AppFrame {

class CWinMsgHookList {
 public:
  CWinMsgHookList() = default;
  virtual ~CWinMsgHookList() = default;
  CWinMsgHookList(const CWinMsgHookList&) = delete;
  CWinMsgHookList& operator=(const CWinMsgHookList&) = delete;

  /// Appends; the same hook may be added twice.
  virtual void Add(IWinMsgHook* hook);
  /// Removes every entry equal to the hook.
  virtual void Remove(IWinMsgHook* hook);
  virtual void Clear();
  /// Under the list's lock: each hook in order until one returns nonzero, which is returned. Otherwise,
  /// with `callDefault`, the previous procedure (CallWindowProcA) or DefWindowProcA; without it, 0.
  virtual LRESULT Dispatch(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, WNDPROC previous,
                           bool callDefault);

 private:
  Thread::CCriticalSection m_Lock;
  std::vector<IWinMsgHook*> m_Hooks;
};

}  // namespace VuskGameSDK4th::Base::AppFrame
