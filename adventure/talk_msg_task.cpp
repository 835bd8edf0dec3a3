/*
 * Holds the current message with its name text, message text and voice. SetMessage lays out both
 * texts and stores the message, after which StartShow or ShowNow reveals them and PlayVoice reads
 * the voice, volume and pan from the stored copy. Hiding resets that copy, so the voice has to be
 * started before. The free functions above the class hold the volume and style rules that the
 * backlog shares.
 */
#include "adventure/talk_msg_task.h"

#include <algorithm>
#include <cstdint>

namespace VuskGameSDK4th::GameLibrary {

namespace {

constexpr int kVoiceVolumeSetting = 10;

int ClampLevel(int64_t level, int low, int high) { return static_cast<int>(std::clamp<int64_t>(level, low, high)); }

}  // namespace

int VoiceTypeVolume(const CConfigData& config, int type) {
  // A type from a save may be anything: outside the table it counts as type 0.
  if (type < 0 || type >= CConfigData::kVoiceTypes) type = 0;
  // The volumes of the types lie in consecutive settings, so the type is the offset from the base.
  return config.GetSetting(CConfigData::kVoiceTypeVolumeBase + type);
}

bool IsVoiceAudible(const CConfigData& config, const std::string& voice) {
  return !voice.empty() && config.GetSetting(kVoiceVolumeSetting) != 0 &&
         VoiceTypeVolume(config, config.GetVoiceType(voice)) != 0;
}

void ApplyTextStyle(GameBase::CStringTexture& text, const MsgTextStyle& style) {
  text.SetQuality(style.quality);
  text.SetEffectMode(style.type);
  text.GetFont().SetSize(style.fontSize, 0);
  text.SetColor(style.color);
  text.SetShadowOffset(style.offsetX, style.offsetY);
  text.SetEdgeColor(style.edgeColor);
  text.SetEdgeAlpha(style.edgeAlpha);
  text.SetCharInterval(style.charSpacing);
  text.SetLineInterval(style.lineSpacing);
  text.SetMaxColumns(style.maxChars);
  text.SetMaxLines(style.maxLines);
  text.SetPos(style.x, style.y);
}

CTalkMsgTask::CTalkMsgTask(CConfigData* config, std::unique_ptr<Base::Sound::CSoundEx> voice)
    : m_pConfig(config), m_Voice(std::move(voice)) {}

CTalkMsgTask::~CTalkMsgTask() {
  m_Name.Clear();
  m_Text.Clear();
}

void CTalkMsgTask::SetAppearMotion(int motion, int frames) {
  m_Text.SetAppearMotion(motion);
  m_Text.SetAppearFrames(frames);
}

void CTalkMsgTask::SetDisappearMotion(int motion, int frames) {
  m_Text.SetDisappearMotion(motion);
  m_Text.SetDisappearFrames(frames);
}

void CTalkMsgTask::SetMessage(const MSG_INFO& message) {
  // An empty name leaves the name text empty.
  m_Name.SetText(message.m_Name);
  m_Text.SetText(message.m_Text);
  m_Message = message;
}

void CTalkMsgTask::StartShow() {
  m_Name.ShowAll();
  m_Text.StartAppear();
}

void CTalkMsgTask::ShowNow() {
  m_Name.ShowAll();
  m_Text.ShowAll();
}

void CTalkMsgTask::StartHide() {
  // The message is reset at once although the text still has its motion to run. A voice already
  // playing goes on until StopVoice.
  m_Message = MSG_INFO();
  m_Name.Clear();
  m_Text.StartDisappear();
}

void CTalkMsgTask::HideNow() {
  m_Message = MSG_INFO();
  m_Name.Clear();
  m_Text.Clear();
}

void CTalkMsgTask::PlayVoice(bool skipping) {
  if (!HasPlayableVoice() || skipping) return;
  // Volumes are percentages multiplied in 64 bits, so large values cannot overflow before the
  // clamp. A message volume of 80 with a setting of 50 gives 40; a type volume of 50 then gives
  // 20, and a level of 200 out of 1000. Each division drops its remainder.
  const int64_t volume = static_cast<int64_t>(m_Message.m_Volume) * m_pConfig->GetSetting(kVoiceVolumeSetting) / 100;
  // When the file does not open, the levels are left alone and nothing plays.
  if (!m_Voice->Open(m_Message.m_Voice.c_str())) return;
  const int64_t level = VoiceTypeVolume(*m_pConfig, m_Message.m_VoiceType) * volume / 100 * 10;
  m_Voice->SetVolumeLevel(ClampLevel(level, 0, 1000));
  // A pan of 50 becomes 500; beyond 100 either way it stays at the limit.
  m_Voice->SetPanLevel(ClampLevel(static_cast<int64_t>(m_Message.m_Pan) * 10, -1000, 1000));
  m_Voice->Play(false, 0.0);
}

void CTalkMsgTask::Update() {
  m_Name.Update();
  m_Text.Update();
}

void CTalkMsgTask::Draw() {
  m_Name.Draw();
  m_Text.Draw();
}

void CTalkMsgTask::Restore() {
  m_Name.Restore();
  m_Text.Restore();
}

void CTalkMsgTask::Suspend() {
  m_Name.Suspend();
  m_Text.Suspend();
}

void CTalkMsgTask::Resume() {
  m_Name.Resume();
  m_Text.Resume();
}

}  // namespace VuskGameSDK4th::GameLibrary
