#pragma once
// The sound channels of one talk manager: music, sound effects and voices, 30 channels each, every one a
// sound with its stored file, volume, pan and loop state. Volumes follow the player's settings; the state
// is saved with a game and restored from it.

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "adventure/config_data.h"
#include "adventure/notify_update_config.h"
#include "adventure/talk_manager_data.h"
#include "adventure/talk_sound_factory.h"
#include "base/thread/critical_section.h"

namespace VuskGameSDK4th::GameLibrary {

class CTalkSoundManager : public INotifyUpdateConfig {
 public:
  static constexpr int kGroups = TalkSoundManagerData::kGroups;
  static constexpr int kChannels = TalkSoundManagerData::kChannels;

  CTalkSoundManager(CConfigData* config, SoundFactory factory = DefaultSoundFactory());
  ~CTalkSoundManager() override;
  CTalkSoundManager(const CTalkSoundManager&) = delete;
  CTalkSoundManager& operator=(const CTalkSoundManager&) = delete;

  /// Every operation that names a channel refuses (false, with a log line) a group outside 0 to 2 or a
  /// channel outside 0 to 29: both come from scripts and saves.
  static bool IsChannel(int group, int index);

  /// Closes the channel and opens the file in it, taking a sound preloaded for exactly this channel.
  virtual bool Load(int group, int index, const std::string& file);
  virtual bool Preload(int group, int index, const std::string& file);
  virtual bool SetVolume(int group, int index, int volume);
  virtual bool SetPan(int group, int index, int pan);
  /// repeat 0 loops; with a fade time the sound fades in.
  virtual bool Play(int group, int index, int repeat, int fadeMs, double start);
  virtual bool Stop(int group, int index, int fadeMs);
  virtual bool FadeVolume(int group, int index, int volume, int ms);
  /// Stores the pan and fades to it; false without a sound.
  virtual bool FadePan(int group, int index, int pan, int ms);
  virtual bool IsPlaying(int group, int index);
  /// Fades every channel that holds a sound to silence and mutes later volume changes.
  virtual void FadeOutAll(int ms);
  virtual void RestoreAllVolume(int ms);
  virtual void Close(int group, int index);
  virtual void CloseGroup(int group);
  virtual void CloseAll();
  virtual void ClearPreload();

  void OnUpdateConfig(CConfigData& config) override;

  TalkSoundManagerData GetState();
  void Restore(const TalkSoundManagerData& data);

  /// The channel lock; the talk manager holds it around its group-wide operations.
  Base::Thread::CCriticalSection& GetLock() { return m_Lock; }

  /// The sound level of a channel volume in its group (0 to 1000), from the player's settings.
  int VolumeLevel(int group, int volume, const std::string& file) const;

 private:
  struct Preloaded {
    std::unique_ptr<Base::Sound::CSoundEx> sound;
    std::string file;
    int group;
    int index;
  };
  std::unique_ptr<Base::Sound::CSoundEx>& Sound(int group, int index) {
    return m_Sound[static_cast<size_t>(group * kChannels + index)];
  }
  SOUND_DATA& Data(int group, int index) {
    return m_Data.m_Sound[static_cast<size_t>(group)][static_cast<size_t>(index)];
  }
  bool _Check(int group, int index, const char* operation) const;

  CConfigData* m_pConfig;
  SoundFactory m_Factory;
  std::array<std::unique_ptr<Base::Sound::CSoundEx>, kGroups * kChannels> m_Sound;
  std::vector<Preloaded> m_Preload;
  TalkSoundManagerData m_Data;
  bool m_bMute = false;
  Base::Thread::CCriticalSection m_Lock;
};

}  // namespace VuskGameSDK4th::GameLibrary
