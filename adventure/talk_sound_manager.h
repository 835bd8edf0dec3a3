#pragma once
// The sound channels of one talk manager: music, sound effects and voices, 30 channels each, every one a
// sound with its stored file, volume, pan and loop state. Volumes follow the player's settings; the state
// is saved with a game and restored from it. Sounds the script will want soon are opened ahead of it on a
// low-priority loader thread of the manager's own, attached to the creating thread's application so that
// the sounds it makes belong to the game window and its interval timer.

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "adventure/config_data.h"
#include "adventure/notify_update_config.h"
#include "adventure/talk_manager_data.h"
#include "adventure/talk_sound_factory.h"
#include "base/thread/critical_section.h"
#include "base/thread/event_manual.h"
#include "base/thread/thread.h"

namespace VuskGameSDK4th::GameLibrary {

class CTalkSoundManager : public INotifyUpdateConfig {
 public:
  static constexpr int kGroups = TalkSoundManagerData::kGroups;
  static constexpr int kChannels = TalkSoundManagerData::kChannels;

  /// Starts the loader. The factory is called on the calling thread and on the loader and never returns
  /// null.
  CTalkSoundManager(CConfigData* config, SoundFactory factory = DefaultSoundFactory());
  /// Stops the loader, closes every channel and waits for the loader to end.
  ~CTalkSoundManager() override;
  CTalkSoundManager(const CTalkSoundManager&) = delete;
  CTalkSoundManager& operator=(const CTalkSoundManager&) = delete;

  /// Every operation that names a channel refuses (false, with a log line) a group outside 0 to 2 or a
  /// channel outside 0 to 29: both come from scripts and saves.
  static bool IsChannel(int group, int index);

  /// Closes the channel and opens the file in it, taking a sound preloaded for exactly this channel.
  virtual bool Load(int group, int index, const std::string& file);
  /// Queues the file for the loader, once per file and channel.
  virtual bool Preload(int group, int index, const std::string& file);
  /// Queues a sound effect that a picture layer opens in a slot of its own (the slash effect's) for the
  /// loader, once per file; it goes with the queue's other sounds when not taken.
  virtual void PreloadLayerSound(const std::string& file);
  /// The sound queued by PreloadLayerSound for `file`, leaving the queue: opened (or tried) by the loader,
  /// or null when there is no such entry or the loader has not come to it (the caller opens the file).
  std::unique_ptr<Base::Sound::CSoundEx> TakeLayerSound(const std::string& file);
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
  /// True from FadeOutAll until RestoreAllVolume.
  bool IsMute() const { return m_bMute; }
  virtual void Close(int group, int index);
  virtual void CloseGroup(int group);
  virtual void CloseAll();
  /// Closes every channel; the queued sounds stay.
  void CloseChannels();
  virtual void ClearPreload();

  void OnUpdateConfig(CConfigData& config) override;

  TalkSoundManagerData GetState();
  void Restore(const TalkSoundManagerData& data);

  /// The channel lock; the talk manager holds it around its group-wide operations.
  Base::Thread::CCriticalSection& GetLock() { return m_Lock; }

  /// The sound level of a channel volume in its group (0 to 1000), from the player's settings.
  int VolumeLevel(int group, int volume, const std::string& file) const;

  /// For tests: the queued preloads, and how many of them the loader has opened.
  size_t GetPreloadCount();
  size_t GetPreloadedCount();
  /// For tests: the loader's thread id.
  DWORD GetLoaderThreadId() { return m_Loader.GetThreadId(); }

 private:
  // The loader is a thread object of its own rather than a base: the channel operations (Stop among them)
  // would otherwise hide the thread's.
  class CLoader : public Base::Thread::CThread {
   public:
    explicit CLoader(CTalkSoundManager* owner) : m_pOwner(owner) {}
    ~CLoader() override { Join(); }
    void ThreadProc() override { m_pOwner->_LoaderMain(); }
    void OnStop() override { m_pOwner->m_Wake.Set(); }

   private:
    CTalkSoundManager* m_pOwner;
  };

  // The group of a queued sound that belongs to no channel (PreloadLayerSound).
  static constexpr int kLayerSound = -1;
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
  void _LoaderMain();

  CConfigData* m_pConfig;
  SoundFactory m_Factory;
  std::array<std::unique_ptr<Base::Sound::CSoundEx>, kGroups * kChannels> m_Sound;
  std::vector<Preloaded> m_Preload;
  TalkSoundManagerData m_Data;
  Base::Thread::CEventManual m_Wake;  // set while the queue holds something to open, and on stop
  bool m_bMute = false;
  Base::Thread::CCriticalSection m_Lock;
  DWORD m_CreatorThreadId;
  CLoader m_Loader;  // last: it ends before anything it uses goes
};

}  // namespace VuskGameSDK4th::GameLibrary
