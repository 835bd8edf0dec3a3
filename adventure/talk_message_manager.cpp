#include "adventure/talk_message_manager.h"

#include <algorithm>

#include "adventure/saved_path.h"

namespace VuskGameSDK4th::GameLibrary {

namespace {

constexpr int kVoiceVolumeSetting = 10;

}  // namespace

int VoiceTypeVolume(const CConfigData& config, int type) {
  // A type from a save may be anything: outside the table it counts as type 0.
  if (type < 0 || type >= CConfigData::kVoiceTypes) type = 0;
  return config.GetSetting(CConfigData::kVoiceTypeVolumeBase + type);
}

CTalkMessageManager::CTalkMessageManager(CConfigData* config, bool playView, SoundFactory factory)
    : m_pConfig(config), m_bPlayView(playView), m_Factory(std::move(factory)), m_Voice(m_Factory()),
      m_LogVoice(m_Factory()) {
  SetLogCapacity(kLogCapacity);
}

CTalkMessageManager::~CTalkMessageManager() = default;

void CTalkMessageManager::Update() {
  // The window's requests come first, then the text's hide, the window's hide (only once the text has
  // gone) and the text's show (only on a window that stands still).
  if (m_WindowRequest == kShowEffect || m_WindowRequest == kShowNow) {
    m_Window = m_WindowRequest == kShowEffect ? kAppearing : kShown;
    m_WindowFrames = kWindowMotionFrames;
    m_Data.m_bWindowShown = true;
    m_WindowRequest = kNone;
  }
  if (m_TextRequest == kHideEffect || m_TextRequest == kHideNow) {
    m_Text = m_TextRequest == kHideEffect ? kDisappearing : kInactive;
    m_TextFrames = m_Data.m_DisappearFrames;
    m_Data.m_bTextShown = false;
    m_TextRequest = kNone;
    m_Voice->Stop();
  }
  if ((m_WindowRequest == kHideEffect || m_WindowRequest == kHideNow) && m_Text == kInactive) {
    m_Window = m_WindowRequest == kHideEffect ? kDisappearing : kInactive;
    m_WindowFrames = kWindowMotionFrames;
    m_Data.m_bWindowShown = false;
    m_WindowRequest = kNone;
  }
  if ((m_TextRequest == kShowEffect || m_TextRequest == kShowNow) && m_Window != kInactive &&
      m_Window != kAppearing && m_WindowRequest != kHideEffect && m_WindowRequest != kHideNow) {
    if (m_TextRequest == kShowEffect) {
      m_Text = kAppearing;
      const int64_t frames = static_cast<int64_t>(m_Data.m_Message.m_Text.size()) * m_CharInterval + m_AppearFrames;
      m_TextFrames = static_cast<int>(std::min<int64_t>(frames, INT32_MAX));
    } else {
      m_Text = kShown;
    }
    m_Data.m_bTextShown = true;
    m_TextRequest = kNone;
    if (!m_bVoiceDone) {
      _PlayVoice();
      m_bVoiceDone = true;
    }
  }

  if (m_Window == kAppearing || m_Window == kDisappearing) {
    if (--m_WindowFrames <= 0) m_Window = m_Window == kAppearing ? kShown : kInactive;
  }
  if (!m_bLogOpen) _TextStep();
}

void CTalkMessageManager::_TextStep() {
  if (m_Text != kAppearing && m_Text != kDisappearing) return;
  if (--m_TextFrames <= 0) m_Text = m_Text == kAppearing ? kShown : kInactive;
}

void CTalkMessageManager::StepText() { _TextStep(); }

void CTalkMessageManager::ShowWindow() {
  if (m_WindowRequest != kShowNow && (m_Window == kInactive || m_Window == kDisappearing))
    m_WindowRequest = kShowEffect;
}

void CTalkMessageManager::ShowWindowNow() {
  if (m_Window == kInactive || m_Window == kAppearing) m_WindowRequest = kShowNow;
}

void CTalkMessageManager::HideWindow() {
  if (m_Window != kInactive && m_Window != kDisappearing && m_WindowRequest != kHideNow)
    m_WindowRequest = kHideEffect;
}

void CTalkMessageManager::HideWindowNow() {
  if (m_Text != kInactive) m_TextRequest = kHideNow;
  if (m_Window != kInactive) m_WindowRequest = kHideNow;
}

void CTalkMessageManager::ShowWindowAndText() {
  ShowWindow();
  if (m_TextRequest != kShowNow && (m_Text == kInactive || m_Text == kDisappearing)) m_TextRequest = kShowEffect;
}

void CTalkMessageManager::ShowWindowAndTextNow() {
  ShowWindow();
  if (m_Text == kInactive || m_Text == kAppearing) m_TextRequest = kShowNow;
}

void CTalkMessageManager::HideText() {
  if (m_TextRequest != kHideNow && m_Text != kInactive && m_Text != kDisappearing) m_TextRequest = kHideEffect;
}

void CTalkMessageManager::HideTextNow() {
  if (m_Text != kInactive) m_TextRequest = kHideNow;
}

bool CTalkMessageManager::IsWindowVisible() const {
  return m_Window != kInactive || (m_WindowRequest >= kShowEffect && m_WindowRequest <= kHideEffect);
}
bool CTalkMessageManager::IsWindowMoving() const {
  return m_Window == kAppearing || m_Window == kDisappearing || m_WindowRequest == kShowEffect ||
         m_WindowRequest == kHideEffect;
}
bool CTalkMessageManager::IsWindowAppearing() const { return m_Window == kAppearing || m_WindowRequest == kShowEffect; }
bool CTalkMessageManager::IsWindowHiding() const { return m_Window == kDisappearing || m_WindowRequest == kHideEffect; }
bool CTalkMessageManager::IsTextVisible() const {
  return m_Text != kInactive || (m_TextRequest >= kShowEffect && m_TextRequest <= kHideEffect);
}
bool CTalkMessageManager::IsTextAppearing() const { return m_Text == kAppearing || m_TextRequest == kShowEffect; }
bool CTalkMessageManager::IsTextHiding() const { return m_Text == kDisappearing || m_TextRequest == kHideEffect; }

void CTalkMessageManager::SetMessage(const MSG_INFO& message) {
  m_Data.m_Message = message;
  m_bVoiceDone = false;
}

void CTalkMessageManager::AddMessage(const MSG_INFO& message) {
  SetMessage(message);
  AddLog(message);
}

void CTalkMessageManager::AddLog(const MSG_INFO& message) {
  m_Data.m_Log.insert(m_Data.m_Log.begin(), message);
  _TrimLog();
}

void CTalkMessageManager::_TrimLog() {
  const size_t capacity = static_cast<size_t>(std::max(m_Data.m_LogMax, 0));
  if (m_Data.m_Log.size() > capacity) m_Data.m_Log.resize(capacity);
}

void CTalkMessageManager::StopVoice() {
  m_Voice->Stop();
  m_bVoiceDone = true;
}

bool CTalkMessageManager::HasPlayableVoice(const MSG_INFO& message) const {
  return !message.m_Voice.empty() && m_pConfig->GetSetting(kVoiceVolumeSetting) != 0 &&
         VoiceTypeVolume(*m_pConfig, m_pConfig->GetVoiceType(message.m_Voice)) != 0;
}

bool CTalkMessageManager::IsVoicePlaying() { return m_Voice->IsPlay(); }

bool CTalkMessageManager::IsVoicePending() {
  return IsVoicePlaying() || (!m_bVoiceDone && HasPlayableVoice(m_Data.m_Message));
}

int CTalkMessageManager::GetVoiceType() const { return m_pConfig->GetVoiceType(m_Data.m_Message.m_Voice); }

void CTalkMessageManager::_PlayVoice() {
  const MSG_INFO& message = m_Data.m_Message;
  if (!HasPlayableVoice(message) || _Skipping()) return;
  const int64_t volume = static_cast<int64_t>(message.m_Volume) * m_pConfig->GetSetting(kVoiceVolumeSetting) / 100;
  if (!m_Voice->Open(message.m_Voice.c_str())) return;
  const int64_t level = VoiceTypeVolume(*m_pConfig, message.m_VoiceType) * volume / 100 * 10;
  m_Voice->SetVolumeLevel(static_cast<int>(std::clamp<int64_t>(level, 0, 1000)));
  m_Voice->SetPanLevel(static_cast<int>(std::clamp<int64_t>(static_cast<int64_t>(message.m_Pan) * 10, -1000, 1000)));
  m_Voice->Play(false, 0.0);
}

void CTalkMessageManager::ReplayVoice() { _PlayVoice(); }

void CTalkMessageManager::_OpenLog(int index) {
  if (GetLogEntry(index) == nullptr) {
    m_bLogOpen = false;
    m_LogIndex = 0;
    return;
  }
  m_bLogOpen = true;
  m_LogIndex = index;
}

void CTalkMessageManager::OpenLog() { OpenLogAt(0); }

void CTalkMessageManager::OpenLogAt(int index) {
  _OpenLog(index);
  StopVoice();
}

void CTalkMessageManager::LogOlder() {
  if (!m_bLogOpen) {
    _OpenLog(0);
  } else if (HasOlderLog()) {
    _OpenLog(m_LogIndex + 1);
  }
  m_LogVoice->Stop();
}

void CTalkMessageManager::LogNewer() {
  if (!m_bLogOpen) {
    _OpenLog(0);
  } else if (m_LogIndex <= 0) {
    m_bLogOpen = false;
    m_LogIndex = 0;
  } else {
    _OpenLog(m_LogIndex - 1);
  }
  m_LogVoice->Stop();
}

void CTalkMessageManager::CloseLog() {
  m_bLogOpen = false;
  m_LogIndex = 0;
  m_LogVoice->Stop();
}

void CTalkMessageManager::ClearLog() {
  m_Data.m_Log.clear();
  CloseLog();
}

bool CTalkMessageManager::HasOlderLog() const { return GetLogEntry(m_bLogOpen ? m_LogIndex + 1 : 0) != nullptr; }

void CTalkMessageManager::SetLogCapacity(int capacity) {
  m_Data.m_LogMax = capacity;
  _TrimLog();
}

const MSG_INFO* CTalkMessageManager::GetLogEntry(int index) const {
  if (index < 0 || static_cast<size_t>(index) >= m_Data.m_Log.size()) return nullptr;
  return &m_Data.m_Log[static_cast<size_t>(index)];
}

bool CTalkMessageManager::CanReplayLogVoice() const {
  const MSG_INFO* entry = m_bLogOpen ? GetLogEntry(m_LogIndex) : nullptr;
  return entry != nullptr && HasPlayableVoice(*entry);
}

void CTalkMessageManager::SetCharInterval(int frames) { m_Data.m_CharInterval = m_CharInterval = frames; }
void CTalkMessageManager::SetCharValue(int value) { m_Data.m_CharValue2 = value; }
void CTalkMessageManager::SetAppearMotion(int motion, int frames) {
  m_Data.m_AppearMotion = motion;
  m_Data.m_AppearFrames = m_AppearFrames = frames;
}
void CTalkMessageManager::SetDisappearMotion(int motion, int frames) {
  m_Data.m_DisappearMotion = motion;
  m_Data.m_DisappearFrames = frames;
}

bool CTalkMessageManager::InputToWindow(int, int, bool) { return false; }
bool CTalkMessageManager::IsButtonEnter(int) const { return false; }
bool CTalkMessageManager::IsButtonPushed(int) const { return false; }
bool CTalkMessageManager::IsButtonPushDown(int) const { return false; }
bool CTalkMessageManager::IsButtonPushUp(int) const { return false; }
bool CTalkMessageManager::IsButtonDisabled(int) const { return false; }
void CTalkMessageManager::PushButtonDown(int) {}
void CTalkMessageManager::PushButtonUp(int) {}
void CTalkMessageManager::ResetButton(int) {}
void CTalkMessageManager::DisableButton(int) {}

void CTalkMessageManager::SetPhaseWindow(const std::string& name, int, int) { m_PhaseWindow = name; }

void CTalkMessageManager::Reset() {
  m_Data.m_Log.clear();
  m_LogVoice->Stop();
  m_Text = kInactive;
  m_Window = kInactive;
  m_bLogOpen = false;
  m_LogIndex = 0;
  const int logMax = m_Data.m_LogMax;
  m_Data = TalkMessageManagerData();
  m_Data.m_LogMax = logMax;
  m_Data.m_CharInterval = m_CharInterval;
  m_Data.m_AppearFrames = m_AppearFrames;
  m_Voice->Stop();
  m_bVoiceDone = false;
  m_WindowRequest = m_TextRequest = kNone;
}

// A saved voice is played again on request: one outside the game's data is dropped.
static MSG_INFO SafeVoice(MSG_INFO message) {
  if (!IsGameDataPath(message.m_Voice)) message.m_Voice.clear();
  return message;
}

void CTalkMessageManager::Restore(const TalkMessageManagerData& data) {
  Reset();
  if (data.m_bWindowShown) ShowWindowNow();
  SetCharInterval(data.m_CharInterval);
  SetCharValue(data.m_CharValue2);
  SetAppearMotion(data.m_AppearMotion, data.m_AppearFrames);
  SetDisappearMotion(data.m_DisappearMotion, data.m_DisappearFrames);
  SetLogCapacity(data.m_LogMax);
  SetMessage(SafeVoice(data.m_Message));
  if (data.m_bTextShown) ShowWindowAndTextNow();
  m_bVoiceDone = true;  // a restored message does not speak again
  for (auto it = data.m_Log.rbegin(); it != data.m_Log.rend(); ++it) AddLog(SafeVoice(*it));
}

}  // namespace VuskGameSDK4th::GameLibrary
