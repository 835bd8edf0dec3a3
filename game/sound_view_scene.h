#pragma once
// The music room (scene 12): the tracks of the music-room table the player has heard, as a list of two
// columns of 18, and a player with play, pause, stop, previous, next, shuffle and play-through that plays
// the chosen track through a sound of its own. While the room is open the menu music and the talk's
// sounds are faded out; whichever way the player leaves, the talk's sounds come back (and, leaving by the
// right click or the confirmation window, the menu music when it played on the way in).

#include <memory>

#include "game/adv_check_window.h"
#include "game/button_manager.h"
#include "game/game_task.h"
#include "game/menu_side_column.h"
#include "gamebase/button.h"
#include "gamebase/divide_texture.h"
#include "gamebase/motions.h"
#include "graphics/graphics3d/texture_multi.h"
#include "sound/sound_ex.h"

class CSoundViewScene : public IGameTask {
 public:
  static constexpr int kTracks = 36;
  static constexpr int kTracksPerColumn = 18;
  static constexpr int kPageButtons = 2;
  enum PlayerButton { kPlay = 0, kPause = 1, kStop = 2, kPrevious = 3, kNext = 4, kShuffle = 5, kThrough = 6, kPlayerButtons = 7 };
  enum StateGlyph { kGlyphPlaying = 0, kGlyphPaused = 1, kGlyphStopped = 2 };

  CSoundViewScene();
  ~CSoundViewScene() override;

  void Initialize() override;
  void Update() override;
  void Draw() override;
  void Restore() override;
  /// The room is going away: its music fades and the talk's sounds come back, if no way out did so yet.
  void Finalize() override;

  void ShowPage(int page);
  void LayoutTracks();
  void SelectTrack(int track);
  void Play();
  void Pause();
  void Stop();
  void Next();
  void Previous();
  void Shuffle();

  /// The room's player (a sound on the game's window by default); for tests. A member, as the player is
  /// the scene's own.
  void SetPlayerForTesting(std::unique_ptr<VuskGameSDK4th::Base::Sound::CSoundEx> player) { m_pPlayer = std::move(player); }

  int GetCurrentTrack() const { return m_CurrentTrack; }
  int GetPage() const { return m_Page; }
  bool IsPlaying() const { return m_Playing; }
  bool IsPaused() const { return m_Paused; }
  bool IsShuffle() const { return m_Random; }
  bool IsRepeatOne() const { return m_RepeatOne; }
  const int* GetRandomOrder() const { return m_RandomOrder; }
  int GetRandomCursor() const { return m_RandomCursor; }
  /// The state glyph the room draws: playing, paused or stopped.
  int GetStateGlyph() const;
  bool IsUnlocked(int track) const;
  VuskGameSDK4th::GameBase::CButton& GetTrackButton(int track) { return m_TrackButtons[track]; }
  VuskGameSDK4th::GameBase::CButton& GetPageButton(int page) { return m_PageButtons[page]; }
  VuskGameSDK4th::GameBase::CButtonEx& GetPlayerButton(int index) { return m_PlayerButtons[index]; }
  CMenuSideColumn& GetSide() { return m_Side; }
  CAdvCheckWindow& GetCheckWindow() { return m_CheckWindow; }

  /// Where track i's button sits (left, top).
  static POINT TrackPosition(int track);
  static POINT PlayerButtonPosition(int index);

 private:
  int FirstUnlocked() const;
  /// Opens and plays the track once; a track that cannot be opened stops the player.
  bool PlayTrack(int track);
  /// The page that holds the selected track, when another is shown.
  void TurnToCurrentPage();
  /// Fades the room's music out and brings the talk's sounds back, once; `menuMusic` also starts the menu
  /// music again when it played as the room was entered.
  void LeaveMusic(bool menuMusic);
  void PlayerButtonPushed(int index);

  CAdvCheckWindow m_CheckWindow;
  VuskGameSDK4th::Base::Graphics::Graphics3D::CTextureMulti m_Background;
  int m_Page = 0;
  int m_CurrentTrack = -1;
  CMenuSideColumn m_Side;
  CButtonManager m_PageManager;
  VuskGameSDK4th::Base::Graphics::Graphics3D::CTextureMulti m_PagePicture;
  VuskGameSDK4th::GameBase::CButton m_PageButtons[kPageButtons];
  VuskGameSDK4th::Base::Graphics::Graphics3D::CTextureMulti m_PageLabel;
  /// The label picture cut as the page buttons' sheet: the shown page's chosen look is the label.
  VuskGameSDK4th::GameBase::CDivideTexture m_PageLabelCells;
  VuskGameSDK4th::Base::Graphics::Graphics3D::CTextureMulti m_TrackPictures[kTracks];
  VuskGameSDK4th::GameBase::CButton m_TrackButtons[kTracks];
  CButtonManager m_TrackManager;
  VuskGameSDK4th::Base::Graphics::Graphics3D::CTextureMulti m_TitlePictures[kTracks];
  VuskGameSDK4th::Base::Graphics::Graphics3D::CTextureMulti m_StatePicture;
  VuskGameSDK4th::GameBase::CDivideTexture m_StateGlyphs;
  VuskGameSDK4th::Base::Graphics::Graphics3D::CTextureMulti m_PlayerButtonPicture;
  VuskGameSDK4th::GameBase::CButtonEx m_PlayerButtons[kPlayerButtons];
  VuskGameSDK4th::Base::Graphics::Graphics3D::CTextureMulti m_PlayerHelpPicture;
  std::unique_ptr<VuskGameSDK4th::GameBase::CZoomMotionTexture> m_PlayerHelp[kPlayerButtons];
  CButtonManager m_PlayerManager;
  bool m_BgmWasPlaying = false;
  std::unique_ptr<VuskGameSDK4th::Base::Sound::CSoundEx> m_pPlayer;
  bool m_Random = false;
  bool m_RepeatOne = true;
  bool m_Playing = false;
  bool m_Paused = false;
  int m_RandomOrder[kTracks] = {};
  int m_RandomCursor = 0;
  bool m_bMusicLeft = false;
};
