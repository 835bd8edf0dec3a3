#pragma once
// The sample game's story on one talk manager, as the chapter sequencer plays it, for the tests and the
// benchmarks that read the built game folder: the folder's settings and key table, the talk manager with
// its parts made from that key table, and sounds that play in silence.

#include <atomic>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "adventure/config_data.h"
#include "adventure/talk_manager.h"
#include "adventure/talk_message_manager.h"
#include "adventure/talk_selection_manager.h"
#include "adventure/talk_sound_manager.h"
#include "base/appframe/initializer_script.h"
#include "base/input/mouse.h"
#include "base/input/virtual_key.h"
#include "gamebase/texture_pool.h"
#include "sound/sound_ex.h"

namespace storytest {

class StorySound;

/// The silent sounds that exist. The sound manager's loader thread makes sounds while the game's thread ticks
/// them, so the set is only touched under its lock.
class LiveSounds {
 public:
  void Add(StorySound* sound) {
    std::lock_guard<std::mutex> hold(m_lock);
    m_sounds.insert(sound);
  }
  void Remove(StorySound* sound) {
    std::lock_guard<std::mutex> hold(m_lock);
    m_sounds.erase(sound);
  }
  template <class F>
  void ForEach(F each) {
    std::lock_guard<std::mutex> hold(m_lock);
    for (StorySound* sound : m_sounds) each(*sound);
  }

 private:
  std::mutex m_lock;
  std::set<StorySound*> m_sounds;
};

/// A sound that plays in silence: looping sounds play until stopped or faded out, the others end after a
/// second and a half of frames (Tick), as short effects and voices do.
class StorySound : public VuskGameSDK4th::Base::Sound::CSoundEx {
 public:
  explicit StorySound(LiveSounds* live) : CSoundEx(nullptr, nullptr), m_live(live) { live->Add(this); }
  ~StorySound() override { m_live->Remove(this); }
  bool Open(const char*) override { return !(m_playing = false); }
  void Close() override { m_playing = false; }
  bool Play(bool loop, double) override { return Start(loop ? 0 : 1); }
  bool PlayRepeat(int count, double) override { return Start(count); }
  bool FadeIn(int count, int, double) override { return Start(count); }
  bool Stop() override { return !(m_playing = false); }
  bool FadeOut(int) override { return !(m_playing = false); }
  bool FadeVolume(int, int) override { return true; }
  bool FadePan(int, int) override { return true; }
  bool SetVolumeLevel(int) override { return true; }
  bool SetPanLevel(int) override { return true; }
  bool IsPlay() override { return m_playing; }
  double GetCurrentPos() override { return 0.0; }
  void Tick() {
    if (m_playing && m_repeats > 0 && ++m_frames >= 90) m_playing = false;
  }

 private:
  bool Start(int repeats) {
    m_repeats = repeats;
    m_frames = 0;
    return m_playing = true;
  }
  LiveSounds* m_live;
  // The loader thread opens a sound while the game's thread may already tick it.
  std::atomic<bool> m_playing{false};
  std::atomic<int> m_repeats{0}, m_frames{0};
};

/// The settings (reset to their defaults) and one talk manager of the game folder that is current; every
/// sound it makes is a StorySound. The keys have no device bound: a caller binds what it needs.
class StoryTalk {
 public:
  explicit StoryTalk(const VuskGameSDK4th::Base::AppFrame::CInitializerScript& init,
                     VuskGameSDK4th::Base::Input::IMouse* mouse = nullptr)
      : config(init) {
    using namespace VuskGameSDK4th::GameLibrary;
    config.Reset();
    const SoundFactory silent = [this] { return std::make_unique<StorySound>(&live); };
    TalkManagerParts parts;
    parts.soundFactory = silent;
    parts.messages = std::make_unique<CTalkMessageManager>(&config, false, init, CTalkMessageManager::kButtonFile, silent);
    parts.sounds = std::make_unique<CTalkSoundManager>(&config, silent);
    parts.choices = std::make_unique<CTalkSelectionManager>(&config, init);
    talk = std::make_unique<CTalkManager>(&config, &pool, &keys, mouse, false, std::move(parts));
  }

  /// The script of chapter n (1 to 7), as the chapter sequencer names it.
  static std::string ChapterScript(int n) { return "scr\\00" + std::to_string(n) + ".txt"; }

  /// One frame of the talk screen: the input (a click at the middle of the screen, or none), the talk
  /// manager's update and the sounds' frame. True when a message's whole text shows.
  bool Step(bool click) {
    talk->HandleInput(click ? 400 : -9999, click ? 300 : -9999, click, false);
    talk->Update();
    TickSounds();
    return TextShown();
  }
  void TickSounds() {
    live.ForEach([](StorySound& sound) { sound.Tick(); });
  }
  bool TextShown() { return talk->GetMessages().IsTextVisible() && !talk->GetMessages().IsTextAppearing(); }
  /// The layers standing now, the black base included.
  int Layers() {
    int n = 0;
    for (const VuskGameSDK4th::GameLibrary::GraphicsData& layer : talk->GetLayers().GetData().m_Layers)
      n += layer.m_bUse ? 1 : 0;
    return n;
  }

  VuskGameSDK4th::GameLibrary::CConfigData config;
  VuskGameSDK4th::GameBase::CTexturePool pool;
  VuskGameSDK4th::Base::Input::CVirtualKey keys;
  LiveSounds live;
  std::unique_ptr<VuskGameSDK4th::GameLibrary::CTalkManager> talk;
};

}  // namespace storytest
