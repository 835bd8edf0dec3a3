#include "adventure/trans_sound_commands.h"

#include <cstdint>

#include "adventure/config_data.h"
#include "adventure/trans_message_commands.h"
#include "base/file/script_reader.h"

namespace VuskGameSDK4th::GameLibrary {

namespace {

constexpr int kMusic = 0;
constexpr int kEffects = 1;
constexpr int kVoices = 2;
constexpr int kEndless = 0;

/// The voice commands name the slot before the one they use: slot 0 of the voice group is kept free.
int VoiceSlot(int arg) { return arg == INT32_MAX ? -1 : arg + 1; }

template <class T>
std::unique_ptr<CTalkTranslatorBase> Make() {
  return std::make_unique<T>();
}

const TranslatorSlot kSoundSlots[] = {
    {30, &Make<CTransPlayBGM>},        {31, &Make<CTransStopBGM>},        {32, &Make<CTransStopAllBGM>},
    {33, &Make<CTransSetBGMVolume>},   {34, &Make<CTransSetBGMPan>},      {35, &Make<CTransPlaySE>},
    {36, &Make<CTransStopSE>},         {37, &Make<CTransStopAllSE>},      {38, &Make<CTransSetSEVolume>},
    {39, &Make<CTransSetSEPan>},       {40, &Make<CTransStopAllSound>},   {41, &Make<CTransPlayVoice>},
    {42, &Make<CTransStopVoice>},      {43, &Make<CTransStopAllVoice>},   {44, &Make<CTransSetVoiceVolume>},
    {45, &Make<CTransSetVoicePan>},    {46, &Make<CTransMultiPlayBGM>},   {47, &Make<CTransMultiPlaySE>},
    {48, &Make<CTransMultiPlayVoice>},
};

/// Load, volume, pan and play of one channel, as the play commands do it.
void Play(ITalkCommandTarget& t, int group, int slot, const SCRIPT_COMMAND& c, int count) {
  t.LoadSound(group, slot, c.m_Str[0]);
  t.SetSoundVolume(group, slot, c.m_Arg[1]);
  t.SetSoundPan(group, slot, c.m_Arg[2]);
  t.PlaySound(group, slot, count, c.m_Arg[3], 0.0);
}

}  // namespace

std::span<const TranslatorSlot> GetSoundCommandSlots() { return kSoundSlots; }

std::vector<std::string> ParseVoiceList(const std::string& text) {
  std::vector<std::string> names;
  Base::File::CScriptReader reader;
  if (!reader.OpenFromMemory(text.data(), static_cast<uint32_t>(text.size()))) return names;
  std::string token;
  while (names.size() < kMaxVoiceList && reader.ReadLine(1, &token)) {
    std::string name = CompleteVoiceName(token);
    if (!name.empty()) names.push_back(std::move(name));
  }
  return names;
}

int CTransPlayBGM::Execute(const SCRIPT_COMMAND& c) {
  ITalkCommandTarget& t = *GetMediator();
  PreloadAhead(c, t);
  Play(t, kMusic, c.m_Arg[0], c, kEndless);
  t.GetConfigData().SetSoundHeard(c.m_Str[0]);
  return 2;
}

int CTransStopBGM::Execute(const SCRIPT_COMMAND& c) {
  ITalkCommandTarget& t = *GetMediator();
  PreloadAhead(c, t);
  t.StopSound(kMusic, c.m_Arg[0], c.m_Arg[1]);
  return 2;
}

int CTransStopAllBGM::Execute(const SCRIPT_COMMAND& c) {
  ITalkCommandTarget& t = *GetMediator();
  PreloadAhead(c, t);
  t.StopSoundGroup(kMusic, c.m_Arg[1]);
  return 2;
}

int CTransSetBGMVolume::Execute(const SCRIPT_COMMAND& c) {
  ITalkCommandTarget& t = *GetMediator();
  PreloadAhead(c, t);
  t.FadeSoundVolume(kMusic, c.m_Arg[0], c.m_Arg[1], c.m_Arg[2]);
  return 2;
}

int CTransSetBGMPan::Execute(const SCRIPT_COMMAND& c) {
  ITalkCommandTarget& t = *GetMediator();
  PreloadAhead(c, t);
  t.FadeSoundPan(kMusic, c.m_Arg[0], c.m_Arg[1], c.m_Arg[2]);
  return 2;
}

int CTransPlaySE::Execute(const SCRIPT_COMMAND& c) {
  ITalkCommandTarget& t = *GetMediator();
  PreloadAhead(c, t);
  Play(t, kEffects, c.m_Arg[0], c, c.m_Arg[4]);
  return 2;
}

int CTransStopSE::Execute(const SCRIPT_COMMAND& c) {
  ITalkCommandTarget& t = *GetMediator();
  PreloadAhead(c, t);
  t.StopSound(kEffects, c.m_Arg[0], c.m_Arg[1]);
  return 2;
}

int CTransStopAllSE::Execute(const SCRIPT_COMMAND& c) {
  ITalkCommandTarget& t = *GetMediator();
  PreloadAhead(c, t);
  t.StopSoundGroup(kEffects, c.m_Arg[1]);
  return 2;
}

int CTransSetSEVolume::Execute(const SCRIPT_COMMAND& c) {
  ITalkCommandTarget& t = *GetMediator();
  PreloadAhead(c, t);
  t.FadeSoundVolume(kEffects, c.m_Arg[0], c.m_Arg[1], c.m_Arg[2]);
  return 2;
}

int CTransSetSEPan::Execute(const SCRIPT_COMMAND& c) {
  ITalkCommandTarget& t = *GetMediator();
  PreloadAhead(c, t);
  t.FadeSoundPan(kEffects, c.m_Arg[0], c.m_Arg[1], c.m_Arg[2]);
  return 2;
}

int CTransStopAllSound::Execute(const SCRIPT_COMMAND& c) {
  ITalkCommandTarget& t = *GetMediator();
  PreloadAhead(c, t);
  for (int group : {kMusic, kEffects, kVoices}) t.StopSoundGroup(group, c.m_Arg[1]);
  t.StopMultiVoice();
  return 2;
}

int CTransPlayVoice::Execute(const SCRIPT_COMMAND& c) {
  ITalkCommandTarget& t = *GetMediator();
  PreloadAhead(c, t);
  t.StopMultiVoice();
  Play(t, kVoices, VoiceSlot(c.m_Arg[0]), c, c.m_Arg[4]);
  return 2;
}

int CTransStopVoice::Execute(const SCRIPT_COMMAND& c) {
  ITalkCommandTarget& t = *GetMediator();
  PreloadAhead(c, t);
  t.StopMultiVoice();
  t.StopSound(kVoices, VoiceSlot(c.m_Arg[0]), c.m_Arg[1]);
  return 2;
}

int CTransStopAllVoice::Execute(const SCRIPT_COMMAND& c) {
  ITalkCommandTarget& t = *GetMediator();
  PreloadAhead(c, t);
  t.StopMultiVoice();
  t.StopSoundGroup(kVoices, c.m_Arg[1]);
  return 2;
}

int CTransSetVoiceVolume::Execute(const SCRIPT_COMMAND& c) {
  ITalkCommandTarget& t = *GetMediator();
  PreloadAhead(c, t);
  t.FadeSoundVolume(kVoices, VoiceSlot(c.m_Arg[0]), c.m_Arg[1], c.m_Arg[2]);
  return 2;
}

int CTransSetVoicePan::Execute(const SCRIPT_COMMAND& c) {
  ITalkCommandTarget& t = *GetMediator();
  PreloadAhead(c, t);
  t.FadeSoundPan(kVoices, VoiceSlot(c.m_Arg[0]), c.m_Arg[1], c.m_Arg[2]);
  return 2;
}

int CTransMultiPlayBGM::Execute(const SCRIPT_COMMAND& c) {
  PreloadAhead(c, *GetMediator());
  return 2;
}

int CTransMultiPlaySE::Execute(const SCRIPT_COMMAND& c) {
  PreloadAhead(c, *GetMediator());
  return 2;
}

int CTransMultiPlayVoice::Execute(const SCRIPT_COMMAND& c) {
  ITalkCommandTarget& t = *GetMediator();
  PreloadAhead(c, t);
  t.SetVoiceList(ParseVoiceList(c.m_Str[0]));
  t.PlayVoiceList();
  return 2;
}

}  // namespace VuskGameSDK4th::GameLibrary
