#include "sound/direct_sound_config.h"

#include <atomic>

#include "base/thread/global_critical_section.h"

namespace VuskGameSDK4th::Base::Sound {

class CDirectSoundConfig::_InnerConfig {
 public:
  std::atomic<bool> m_CtrlPan{true};
  std::atomic<bool> m_CtrlFrequency{false};
  std::atomic<bool> m_GlobalFocus{true};
  std::atomic<bool> m_HardwareMixing{false};
};

namespace {
CDirectSoundConfig::_InnerConfig& Inner() { return Thread::GetLazySingleton<CDirectSoundConfig::_InnerConfig>(); }
}  // namespace

bool CDirectSoundConfig::IsCtrlPan() { return Inner().m_CtrlPan; }
bool CDirectSoundConfig::IsCtrlFrequency() { return Inner().m_CtrlFrequency; }
bool CDirectSoundConfig::IsGlobalFocus() { return Inner().m_GlobalFocus; }
void CDirectSoundConfig::SetGlobalFocus(bool on) { Inner().m_GlobalFocus = on; }
bool CDirectSoundConfig::IsHardwareMixing() { return Inner().m_HardwareMixing; }
void CDirectSoundConfig::SetHardwareMixing(bool on) { Inner().m_HardwareMixing = on; }

}  // namespace VuskGameSDK4th::Base::Sound
