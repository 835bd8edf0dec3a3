#include "adventure/talk_sound_manager.h"

#include <algorithm>

#include "adventure/saved_path.h"
#include "base/auxiliary/debug_print.h"
#include "base/thread/application_attacher.h"
#include "platform/win_thread.h"
#include "platform/win_time.h"

namespace VuskGameSDK4th::GameLibrary {

using Base::Sound::CSoundEx;
using Base::Thread::CCriticalLock;

namespace {

constexpr int kMusicVolumeSetting = 8;
constexpr int kEffectVolumeSetting = 9;
constexpr int kVoiceVolumeSetting = 10;
constexpr int kMaxLevel = 1000;
constexpr int kRestoreFadeMs = 500;

int PanLevel(int pan) { return static_cast<int>(std::clamp<int64_t>(static_cast<int64_t>(pan) * 10, -1000, 1000)); }

}  // namespace

CTalkSoundManager::CTalkSoundManager(CConfigData* config, SoundFactory factory)
    : m_pConfig(config), m_Factory(std::move(factory)), m_CreatorThreadId(GetCurrentThreadId()), m_Loader(this) {
  m_Loader.Start(THREAD_PRIORITY_LOWEST);
  m_pConfig->AddObserver(this);
  OnUpdateConfig(*m_pConfig);
}

CTalkSoundManager::~CTalkSoundManager() {
  m_pConfig->RemoveObserver(this);
  {
    CCriticalLock lock(&m_Lock);
    m_Loader.Stop();
    CloseAll();
  }
  m_Loader.Join();
}

void CTalkSoundManager::_LoaderMain() {
  // Sounds look their window and interval timer up by thread: attached, this one finds the game's.
  Base::Thread::AttachToApplicationOf(m_CreatorThreadId);
  while (m_Loader.IsRunning()) {
    {
      CCriticalLock lock(&m_Lock);
      // One file a pass, so the game thread gets the lock between opens. A file that does not open still
      // leaves its sound: the channel that asked for it takes that one and plays nothing.
      for (Preloaded& p : m_Preload) {
        if (p.sound) continue;
        p.sound = m_Factory();
        p.sound->Open(p.file.c_str());
        break;
      }
      const bool waiting = std::any_of(m_Preload.begin(), m_Preload.end(), [](const Preloaded& p) { return !p.sound; });
      if (!waiting) m_Wake.Reset();
    }
    // Looked at after the reset: a stop clears the running flag before it sets the event, so one that came
    // before the reset is seen here and one that comes after it leaves the event set for the wait.
    if (!m_Loader.IsRunning()) break;
    m_Wake.Wait(INFINITE);
    Sleep(5);
  }
}

size_t CTalkSoundManager::GetPreloadCount() {
  CCriticalLock lock(&m_Lock);
  return m_Preload.size();
}

size_t CTalkSoundManager::GetPreloadedCount() {
  CCriticalLock lock(&m_Lock);
  return static_cast<size_t>(std::count_if(m_Preload.begin(), m_Preload.end(), [](const Preloaded& p) { return p.sound != nullptr; }));
}

bool CTalkSoundManager::IsChannel(int group, int index) {
  return group >= 0 && group < kGroups && index >= 0 && index < kChannels;
}

bool CTalkSoundManager::_Check(int group, int index, const char* operation) const {
  if (IsChannel(group, index)) return true;
  Base::Auxiliary::DebugPrint("sound channel %d:%d is out of range (%s refused)", group, index, operation);
  return false;
}

int CTalkSoundManager::VolumeLevel(int group, int volume, const std::string& file) const {
  // In 64 bits: volumes from scripts are not bounded, and the level is kept within the sound's range.
  const int64_t v = volume;
  int64_t level = 0;
  switch (group) {
    case 0:
      level = v * m_pConfig->GetSetting(kMusicVolumeSetting) / 100;
      break;
    case 1:
      level = v * m_pConfig->GetSetting(kEffectVolumeSetting) / 100;
      break;
    case 2: {
      const int typeVolume = m_pConfig->GetSetting(CConfigData::kVoiceTypeVolumeBase + m_pConfig->GetVoiceType(file));
      level = typeVolume * (m_pConfig->GetSetting(kVoiceVolumeSetting) * v / 100) / 100;
      break;
    }
    default:
      break;
  }
  return static_cast<int>(std::clamp<int64_t>(level * 10, 0, kMaxLevel));
}

bool CTalkSoundManager::Load(int group, int index, const std::string& file) {
  CCriticalLock lock(&m_Lock);
  if (!_Check(group, index, "load")) return false;
  Close(group, index);
  Data(group, index).m_FileName = file;
  auto it = std::find_if(m_Preload.begin(), m_Preload.end(), [&](const Preloaded& p) {
    return p.file == file && p.group == group && p.index == index;
  });
  if (it != m_Preload.end()) {
    std::unique_ptr<CSoundEx> sound = std::move(it->sound);
    m_Preload.erase(it);
    if (sound) {
      Sound(group, index) = std::move(sound);
      return true;
    }
  }
  Sound(group, index) = m_Factory();
  return Sound(group, index)->Open(file.c_str());
}

bool CTalkSoundManager::Preload(int group, int index, const std::string& file) {
  CCriticalLock lock(&m_Lock);
  if (!_Check(group, index, "preload")) return false;
  for (const Preloaded& p : m_Preload)
    if (p.file == file && p.group == group && p.index == index) return true;
  m_Preload.push_back({nullptr, file, group, index});
  m_Wake.Set();
  return true;
}

void CTalkSoundManager::PreloadLayerSound(const std::string& file) {
  CCriticalLock lock(&m_Lock);
  for (const Preloaded& p : m_Preload)
    if (p.group == kLayerSound && p.file == file) return;
  m_Preload.push_back({nullptr, file, kLayerSound, 0});
  m_Wake.Set();
}

std::unique_ptr<CSoundEx> CTalkSoundManager::TakeLayerSound(const std::string& file) {
  CCriticalLock lock(&m_Lock);
  auto it = std::find_if(m_Preload.begin(), m_Preload.end(),
                         [&](const Preloaded& p) { return p.group == kLayerSound && p.file == file; });
  if (it == m_Preload.end()) return nullptr;
  std::unique_ptr<CSoundEx> sound = std::move(it->sound);
  m_Preload.erase(it);
  return sound;
}

bool CTalkSoundManager::SetVolume(int group, int index, int volume) {
  CCriticalLock lock(&m_Lock);
  if (!_Check(group, index, "volume")) return false;
  SOUND_DATA& data = Data(group, index);
  data.m_Volume = volume;
  auto& sound = Sound(group, index);
  if (!sound) return false;
  return sound->SetVolumeLevel(m_bMute ? 0 : VolumeLevel(group, volume, data.m_FileName));
}

bool CTalkSoundManager::SetPan(int group, int index, int pan) {
  CCriticalLock lock(&m_Lock);
  if (!_Check(group, index, "pan")) return false;
  Data(group, index).m_Pan = pan;
  auto& sound = Sound(group, index);
  return sound && sound->SetPanLevel(PanLevel(pan));
}

bool CTalkSoundManager::Play(int group, int index, int repeat, int fadeMs, double start) {
  CCriticalLock lock(&m_Lock);
  if (!_Check(group, index, "play")) return false;
  Data(group, index).m_bLoop = repeat == 0;
  auto& sound = Sound(group, index);
  if (!sound) return false;
  return fadeMs > 0 ? sound->FadeIn(repeat, fadeMs, start) : sound->PlayRepeat(repeat, start);
}

bool CTalkSoundManager::Stop(int group, int index, int fadeMs) {
  CCriticalLock lock(&m_Lock);
  if (!_Check(group, index, "stop")) return false;
  Data(group, index).m_bLoop = false;
  auto& sound = Sound(group, index);
  if (!sound) return false;
  return fadeMs > 0 ? sound->FadeOut(fadeMs) : sound->Stop();
}

bool CTalkSoundManager::FadeVolume(int group, int index, int volume, int ms) {
  CCriticalLock lock(&m_Lock);
  if (!_Check(group, index, "volume fade")) return false;
  SOUND_DATA& data = Data(group, index);
  data.m_Volume = volume;
  auto& sound = Sound(group, index);
  return sound && sound->FadeVolume(VolumeLevel(group, volume, data.m_FileName), ms);
}

bool CTalkSoundManager::FadePan(int group, int index, int pan, int ms) {
  CCriticalLock lock(&m_Lock);
  if (!_Check(group, index, "pan fade")) return false;
  Data(group, index).m_Pan = pan;
  auto& sound = Sound(group, index);
  return sound && sound->FadePan(PanLevel(pan), ms);
}

bool CTalkSoundManager::IsPlaying(int group, int index) {
  CCriticalLock lock(&m_Lock);
  if (!_Check(group, index, "playing test")) return false;
  auto& sound = Sound(group, index);
  return sound && sound->IsPlay();
}

void CTalkSoundManager::FadeOutAll(int ms) {
  CCriticalLock lock(&m_Lock);
  for (auto& sound : m_Sound)
    if (sound) sound->FadeVolume(0, ms);
  m_bMute = true;
}

void CTalkSoundManager::RestoreAllVolume(int ms) {
  CCriticalLock lock(&m_Lock);
  for (int group = 0; group < kGroups; ++group)
    for (int index = 0; index < kChannels; ++index) {
      const SOUND_DATA& data = Data(group, index);
      if (auto& sound = Sound(group, index)) sound->FadeVolume(VolumeLevel(group, data.m_Volume, data.m_FileName), ms);
    }
  m_bMute = false;
}

void CTalkSoundManager::Close(int group, int index) {
  CCriticalLock lock(&m_Lock);
  if (!_Check(group, index, "close")) return;
  SOUND_DATA& data = Data(group, index);
  data.m_bLoop = false;
  data.m_FileName.clear();
  if (auto& sound = Sound(group, index)) {
    sound->Close();
    sound.reset();
  }
}

void CTalkSoundManager::CloseGroup(int group) {
  CCriticalLock lock(&m_Lock);
  if (group < 0 || group >= kGroups) return;
  for (int index = 0; index < kChannels; ++index) Close(group, index);
}

void CTalkSoundManager::CloseAll() {
  CCriticalLock lock(&m_Lock);
  CloseChannels();
  ClearPreload();
}

void CTalkSoundManager::CloseChannels() {
  CCriticalLock lock(&m_Lock);
  for (int group = 0; group < kGroups; ++group) CloseGroup(group);
}

void CTalkSoundManager::ClearPreload() {
  CCriticalLock lock(&m_Lock);
  m_Preload.clear();
}

void CTalkSoundManager::OnUpdateConfig(CConfigData&) {
  CCriticalLock lock(&m_Lock);
  for (int group = 0; group < kGroups; ++group)
    for (int index = 0; index < kChannels; ++index) SetVolume(group, index, Data(group, index).m_Volume);
}

TalkSoundManagerData CTalkSoundManager::GetState() {
  CCriticalLock lock(&m_Lock);
  for (int group = 0; group < kGroups; ++group)
    for (int index = 0; index < kChannels; ++index) {
      auto& sound = Sound(group, index);
      Data(group, index).m_Position = sound ? sound->GetCurrentPos() : 0.0;
    }
  return m_Data;
}

void CTalkSoundManager::Restore(const TalkSoundManagerData& data) {
  CCriticalLock lock(&m_Lock);
  CloseAll();
  for (int group = 0; group < kGroups; ++group)
    for (int index = 0; index < kChannels; ++index) {
      const SOUND_DATA& saved = data.m_Sound[static_cast<size_t>(group)][static_cast<size_t>(index)];
      if (saved.m_FileName.empty()) continue;
      if (!IsGameDataPath(saved.m_FileName)) {
        Base::Auxiliary::DebugPrint("saved sound outside the game's data refused: %s", saved.m_FileName.c_str());
        continue;
      }
      Load(group, index, saved.m_FileName);
      SetVolume(group, index, saved.m_Volume);
      SetPan(group, index, saved.m_Pan);
      // Only what played without end comes back, fading in where it was.
      if (saved.m_bLoop) Play(group, index, 0, kRestoreFadeMs, saved.m_Position);
    }
}

}  // namespace VuskGameSDK4th::GameLibrary
