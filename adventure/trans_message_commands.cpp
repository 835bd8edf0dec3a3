#include "adventure/trans_message_commands.h"

#include <algorithm>
#include <climits>

#include "adventure/config_data.h"
#include "adventure/script_command_control.h"

namespace VuskGameSDK4th::GameLibrary {

namespace {

const std::string kVoiceFolder = "voice\\";
const std::string kVoiceExtension = ".ogg";
const std::string kEmptyVoice = "voice\\.ogg";
constexpr int kMessageSpeedSetting = 4;
constexpr int kShowAtOnceSpeed = 100;

MSG_INFO MakeMessage(const SCRIPT_COMMAND& command, const std::string& voice, CConfigData& config) {
  MSG_INFO message;
  message.m_Name = command.m_Str[0];
  message.m_Text = command.m_Str[1];
  message.m_Voice = voice;
  message.m_Volume = command.m_Arg[0];
  message.m_Pan = command.m_Arg[1];
  message.m_VoiceType = config.GetVoiceType(voice);
  return message;
}

template <class T>
std::unique_ptr<CTalkTranslatorBase> Make() {
  return std::make_unique<T>();
}

const TranslatorSlot kMessageSlots[] = {
    {0, &Make<CTransComment>},        {1, &Make<CTransComment>},        {2, &Make<CTransWait>},
    {3, &Make<CTransShowMsgWindow>},  {4, &Make<CTransHideMsgWindow>},  {5, &Make<CTransShowMsg>},
    {6, &Make<CTransShowBalloon>},    {7, &Make<CTransHideBalloon>},    {8, &Make<CTransHideAllBalloon>},
    {60, &Make<CTransIsPlayView>},    {73, &Make<CTransIsZangekiWait>}, {89, &Make<CTransPushMessageLog>},
};

}  // namespace

std::span<const TranslatorSlot> GetMessageCommandSlots() { return kMessageSlots; }

std::string CompleteVoiceName(const std::string& voice) {
  if (voice.empty() || voice == kEmptyVoice) return std::string();
  std::string name = voice;
  if (name.compare(0, kVoiceFolder.size(), kVoiceFolder) != 0) name = kVoiceFolder + name;
  if (name.size() < kVoiceExtension.size() ||
      name.compare(name.size() - kVoiceExtension.size(), kVoiceExtension.size(), kVoiceExtension) != 0)
    name += kVoiceExtension;
  return name;
}

template <int Status>
int CTransNoEffect<Status>::Execute(const SCRIPT_COMMAND& command) {
  PreloadAhead(command, *GetMediator());
  return Status;
}

int CTransWait::Execute(const SCRIPT_COMMAND& command) {
  ITalkCommandTarget& target = *GetMediator();
  PreloadAhead(command, target);
  // In 64 bits: a script's millisecond count times the frame rate may not fit an int.
  const int64_t frames = static_cast<int64_t>(target.GetConfigData().GetFps()) * command.m_Arg[0] / 1000 + 2;
  const auto& a = command.m_Arg;
  target.SetWait(static_cast<int>(std::clamp<int64_t>(frames, INT_MIN, INT_MAX)), a[1] != 0, a[2] != 0, a[3] != 0,
                 a[4] != 0);
  return 1;
}

int CTransShowMsgWindow::Execute(const SCRIPT_COMMAND& command) {
  PreloadAhead(command, *GetMediator());
  GetMediator()->ShowMsgWindow();
  return 1;
}

int CTransHideMsgWindow::Execute(const SCRIPT_COMMAND& command) {
  PreloadAhead(command, *GetMediator());
  GetMediator()->HideMsgWindow();
  return 1;
}

int CTransShowMsg::Execute(const SCRIPT_COMMAND& command) {
  ITalkCommandTarget& target = *GetMediator();
  PreloadAhead(command, target);
  CConfigData& config = target.GetConfigData();
  target.SetMessage(MakeMessage(command, CompleteVoiceName(command.m_Str[2]), config));
  target.ShowMsgWindowWithText();
  if (config.GetSetting(kMessageSpeedSetting) == kShowAtOnceSpeed || target.IsSkipping()) target.ShowTextNow();
  return 1;
}

int CTransIsPlayView::Execute(const SCRIPT_COMMAND& command) {
  ITalkCommandTarget& target = *GetMediator();
  PreloadAhead(command, target);
  if (!target.IsPlayView()) return 2;
  target.GetCommandControl().SetPosition(command.m_BranchId[0]);
  return 4;
}

int CTransIsZangekiWait::Execute(const SCRIPT_COMMAND& command) {
  PreloadAhead(command, *GetMediator());
  GetMediator()->SetSlashWait();
  return 1;
}

int CTransPushMessageLog::Execute(const SCRIPT_COMMAND& command) {
  ITalkCommandTarget& target = *GetMediator();
  PreloadAhead(command, target);
  const std::string& voice = command.m_Str[2];
  target.AddLog(MakeMessage(command, voice == kEmptyVoice ? std::string() : voice, target.GetConfigData()));
  return 2;
}

template class CTransNoEffect<1>;
template class CTransNoEffect<2>;

}  // namespace VuskGameSDK4th::GameLibrary
