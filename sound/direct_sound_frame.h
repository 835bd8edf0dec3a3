#pragma once
// The application frame's owner of its window's sound device: made with the frame, freed with it.

#include <memory>

#include "base/appframe/app_frame.h"
#include "platform/win_types.h"

namespace VuskGameSDK4th::Base::Sound {

class CDirectSoundFrame : public AppFrame::IFrameSound {
 public:
  /// On the application thread: a device for the window of the calling thread's application. A failure
  /// leaves the game without sound, nothing more.
  CDirectSoundFrame();
  explicit CDirectSoundFrame(HWND window);
  /// Closes the window's sounds and frees its device.
  ~CDirectSoundFrame() override;
  CDirectSoundFrame(const CDirectSoundFrame&) = delete;
  CDirectSoundFrame& operator=(const CDirectSoundFrame&) = delete;

  HWND GetHWnd() const { return m_hWnd; }

 private:
  HWND m_hWnd;
};

/// Makes every application frame built from now on own a CDirectSoundFrame for its window. The program
/// calls it once at start-up.
void RegisterDirectSoundFrame();

}  // namespace VuskGameSDK4th::Base::Sound
