#pragma once
// The application frame's owner of its window's sound device. For now it only remembers the window the
// frame belongs to; the sound device itself (created for that window and released with this object)
// arrives with the sound layer.

#include "base/appframe/app_manager.h"

namespace VuskGameSDK4th::Base::Sound {

class CDirectSoundFrame {
 public:
  /// On the application thread: the window of the calling thread's application.
  CDirectSoundFrame() : m_hWnd(AppFrame::CAppManager::GetInstance().GetHWnd()) {}
  virtual ~CDirectSoundFrame() = default;
  CDirectSoundFrame(const CDirectSoundFrame&) = delete;
  CDirectSoundFrame& operator=(const CDirectSoundFrame&) = delete;

  HWND GetHWnd() const { return m_hWnd; }

 private:
  HWND m_hWnd;
};

}  // namespace VuskGameSDK4th::Base::Sound
