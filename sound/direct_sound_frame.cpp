#include "sound/direct_sound_frame.h"

#include "base/appframe/app_manager.h"
#include "sound/direct_sound_manager.h"

namespace VuskGameSDK4th::Base::Sound {

CDirectSoundFrame::CDirectSoundFrame() : CDirectSoundFrame(AppFrame::CAppManager::GetInstance().GetHWnd()) {}

CDirectSoundFrame::CDirectSoundFrame(HWND window) : m_hWnd(window) {
  CDirectSoundManager::GetInstance().Initialize(m_hWnd, nullptr);
}

CDirectSoundFrame::~CDirectSoundFrame() { CDirectSoundManager::GetInstance().Finalize(m_hWnd); }

void RegisterDirectSoundFrame() {
  AppFrame::SetSoundFrameBuilder([]() -> std::unique_ptr<AppFrame::IFrameSound> {
    return std::make_unique<CDirectSoundFrame>();
  });
}

}  // namespace VuskGameSDK4th::Base::Sound
