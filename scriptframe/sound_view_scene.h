#pragma once
// The music room of the script frame: the tracks of the music-room table as buttons on sub-pages (a track
// not yet heard leaves its place empty) and a player with play, pause, stop, previous, next, random and
// repeat, playing through a sound of its own. It fades the game's talk sounds out while it is open and its
// own music out as it is left.

#include <cstdint>
#include <memory>
#include <vector>

#include "scriptframe/gallery_page.h"
#include "sound/sound_ex.h"

namespace VuskGameSDK4th::GameFrameWithScript {

class CExecuteSoundViewScene : public CGalleryPageBase {
 public:
  static constexpr const char* kLayoutFile = "cfg\\SoundViewScene.ini";
  static constexpr int kStateSprites = 10;
  enum StateSprite : int32_t { kStatePlay = 0, kStatePause = 1, kStateStop = 2, kStateTitle = 9 };
  static constexpr int kLeaveFadeMs = 300;

  CExecuteSoundViewScene();
  ~CExecuteSoundViewScene() override;

  /// The player the room plays through (by default a sound on the application's window); for tests.
  void SetPlayer(std::unique_ptr<Base::Sound::CSoundEx> player) { m_pPlayer = std::move(player); }

  void Initialize() override;
  void Update() override;
  void Draw() override;
  void Restore() override { _ForEachRoomPart(&GameBase::ITask::Restore); }
  void Suspend() override { _ForEachRoomPart(&GameBase::ITask::Suspend); }
  void Resume() override { _ForEachRoomPart(&GameBase::ITask::Resume); }
  void Finalize() override;
  void DrawCapture() override { Draw(); }
  /// A change of the music volume reaches the playing track at once.
  void OnUpdateConfig(GameLibrary::CConfigData& config) override;

  void ShowCategory(int category);
  void ShowSubPage(int subPage);
  /// Track `track` (-1 for none) becomes the selected one, its sub-page shown; it plays at once while
  /// playing and waits for play while paused.
  void SelectTrack(int track);
  void Play();
  void Pause();
  void Stop();
  void Next();
  void Previous();
  /// The random order is drawn again.
  void Shuffle();
  void SetRandom(bool on);
  void SetRepeat(bool on);

  int GetCurrentTrack() const { return m_CurrentTrack; }
  bool IsPlaying() const { return m_Playing; }
  bool IsPaused() const { return m_Paused; }
  bool IsRandom() const { return m_Random; }
  bool IsRepeat() const { return m_Repeat; }
  bool IsMusicLeft() const { return m_MusicLeft; }
  const std::vector<int32_t>& GetRandomOrder() const { return m_RandomOrder; }
  int GetRandomCursor() const { return m_RandomCursor; }
  /// Null for a slot past the page (only a page's buttons are made).
  CGameScript_ButtonSpriteTask* GetTrackButton(int slot) const {
    return slot >= 0 && slot < kSlots ? m_TrackButtons[slot].get() : nullptr;
  }
  CGameScript_DivideSpriteTask* GetStateSprite(int i) const {
    return i >= 0 && i < kStateSprites ? m_StateSprites[i].get() : nullptr;
  }
  int GetPageColumns() const { return m_PageColumns; }
  int GetPageRows() const { return m_PageRows; }

 protected:
  void _StartClosingFade() override;
  void _OnLeaving() override { _LeaveMusic(true); }

 private:
  int _TrackCount() const;
  bool _IsUnlocked(int track) const;
  int _SlotCount() const { return m_PageColumns * m_PageRows; }
  void _ReadLayout();
  void _OpenTrack(int track);
  void _PlayTrack(int track);
  /// Fades the room's music out, once; `restoreTalk` brings the talk sounds back.
  void _LeaveMusic(bool restoreTalk);
  void _ForEachRoomPart(void (GameBase::ITask::*slot)());

  int32_t m_PageColumns = 0, m_PageRows = 0;
  int32_t m_TrackOrigin[2] = {}, m_TrackStep[2] = {};
  int32_t m_TitlePos[2] = {};
  std::unique_ptr<CGameScript_ButtonSpriteTask> m_TrackButtons[kSlots];
  std::unique_ptr<CGameScript_DivideSpriteTask> m_StateSprites[kStateSprites];
  bool m_Playing = false;
  bool m_Repeat = false;
  bool m_Random = false;
  bool m_Paused = false;
  bool m_MusicLeft = false;
  bool m_bLayoutRead = false;
  int32_t m_CurrentTrack = -1;
  int32_t m_RandomCursor = 0;
  std::vector<int32_t> m_RandomOrder;
  std::unique_ptr<Base::Sound::CSoundEx> m_pPlayer;
};

}  // namespace VuskGameSDK4th::GameFrameWithScript
