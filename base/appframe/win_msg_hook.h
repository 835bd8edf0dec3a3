#pragma once
// An object that receives the messages of a window. The hooks of a window form a list that its window
// procedure consults in order; the first one that reports a message handled (nonzero) ends the walk.

#include "platform/win_user.h"

namespace VuskGameSDK4th::Base::AppFrame {

class IWinMsgHook {
 public:
  /// Nonzero: handled, and neither later hooks nor the default procedure see the message.
  virtual LRESULT OnWinMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) = 0;
  virtual ~IWinMsgHook() = default;
};

}  // namespace VuskGameSDK4th::Base::AppFrame
