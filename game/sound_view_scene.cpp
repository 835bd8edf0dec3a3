/*
 * Runs the music room: a list of unlockable tracks, a column of player buttons, page buttons and
 * the side column shared with other menu pages. Initialize silences the menu music and builds the
 * buttons; Update then reads the input once a frame, moves on when a track ends and turns pushed
 * buttons into calls such as Play, Next or SelectTrack. These share m_CurrentTrack (-1 for none),
 * m_Playing, m_Paused and the shuffle order with its cursor. A paused track keeps m_Playing true,
 * so m_Paused has to be tested first. However the room is left, LeaveMusic does its work once.
 */
#include "game/sound_view_scene.h"

#include <algorithm>
#include <cstdio>

#include "base/auxiliary/debug_print.h"
#include "base/math/random.h"
#include "game/app.h"
#include "game/game_picture.h"
#include "game/scene_ids.h"

using VuskGameSDK4th::GameBase::CButton;
using VuskGameSDK4th::GameBase::CButtonEx;
using VuskGameSDK4th::GameBase::CZoomMotionTexture;
using VuskGameSDK4th::GameLibrary::CConfigData;

namespace {

// Far outside the 800 x 600 screen: a button that must not be seen is disabled and also moved
// here.
constexpr int kNowhere = -9999;
// One length for the room's sound fades, so that the room's player, the menu music and the talk's
// sounds change over together.
constexpr int kFadeMs = 500;
constexpr int kTrackLeft = 88, kTrackTop = 112, kColumnStep = 264, kRowStep = 20;
constexpr int kPlayerX = 664, kPlayerTop = 276, kPlayerStep = 30;
// Help pictures step down with their buttons and end 20 pixels to the left of them: 544 + 100 =
// 644 against 664.
constexpr int kPlayerHelpX = 544, kPlayerHelpTop = 256, kHelpWidth = 100, kHelpHeight = 94, kHelpFrames = 15;
constexpr int kHelpMotion = 12;  // zoom row 12, with a fade
constexpr int kPageLeft = 31, kPageStep = 78, kPageY = 550;
constexpr float kLabelX = 40.0f, kLabelY = 104.0f;
constexpr float kStateX = 192.0f, kStateY = 496.0f, kTitleX = 304.0f, kTitleY = 496.0f;
// The number of the first button picture and of the first title picture ("obj\c_000_NNN.bmp").
constexpr int kFirstButtonPicture = 25, kFirstTitlePicture = 55;
const char* const kMenuMusic = "bgm\\bgm_009.ogg";
// LeaveMusic takes the player's music setting as a percentage of this level: a setting of 80 gives
// 80 * 500 / 100 = 400.
constexpr int kMenuMusicBaseLevel = 500;
// The sizes the layout is drawn for (stand-ins of missing pictures).
constexpr int kTrackWidth = 240, kTrackHeight = 20, kTitleWidth = 400, kTitleHeight = 32;
constexpr int kPlayerWidth = 120, kPlayerHeight = 28, kStateWidth = 100, kStateHeight = 32;
constexpr int kPageWidth = 48, kPageHeight = 24;

// The number is padded to three digits: track 0 has button picture 25, which gives
// "obj\c_000_025.bmp".
std::string ObjPicture(int number) {
  char name[32];
  std::snprintf(name, sizeof name, "obj\\c_000_%03d.bmp", number);
  return name;
}

// One generator for the room's shuffles, made at its first use and kept for the whole program.
VuskGameSDK4th::Base::Math::CRandom& ShuffleRandom() {
  static VuskGameSDK4th::Base::Math::CRandom random;
  return random;
}

}  // namespace

CSoundViewScene::CSoundViewScene() : m_pPlayer(std::make_unique<VuskGameSDK4th::Base::Sound::CSoundEx>()) {
  // The order starts as the plain track order, so each entry is a valid track number even before
  // the first Shuffle.
  for (int i = 0; i < kTracks; ++i) m_RandomOrder[i] = i;
}

CSoundViewScene::~CSoundViewScene() = default;

// Tracks fill a column downwards before the next one starts. The third track of the second column
// has quotient 1 and remainder 2, so it lies at 88 + 264 = 352, 112 + 40 = 152.
POINT CSoundViewScene::TrackPosition(int track) {
  return {kTrackLeft + kColumnStep * (track / kTracksPerColumn), kTrackTop + kRowStep * (track % kTracksPerColumn)};
}

POINT CSoundViewScene::PlayerButtonPosition(int index) { return {kPlayerX, kPlayerTop + kPlayerStep * index}; }

// Only the upper bound is tested here, so callers must not pass the -1 that stands for no current
// track.
bool CSoundViewScene::IsUnlocked(int track) const {
  return track < kTracks && GetMediator()->GetConfigData().IsSoundViewUnlocked(track);
}

// The -1 also tells callers that nothing can be played at all; Next and Previous rely on that test
// before they search.
int CSoundViewScene::FirstUnlocked() const {
  for (int t = 0; t < kTracks; ++t)
    if (IsUnlocked(t)) return t;
  return -1;
}

void CSoundViewScene::Initialize() {
  CApp* app = App();
  auto& bgm = app->GetBgm();
  // Noted before the fade starts, because LeaveMusic brings the menu music back only if it was
  // playing on arrival.
  m_BgmWasPlaying = bgm.IsPlay();
  bgm.FadeOut(kFadeMs);
  app->GetTalkManager()->FadeOutAllSound(kFadeMs);
  m_Page = 0;
  m_CurrentTrack = -1;
  m_Random = false;
  m_RepeatOne = true;

  LoadGamePicture(m_Background, "obj\\c_000_024.bmp", 800, 600);
  m_Side.Create(app, CMenuSideColumn::kSoundView);

  m_PlayerManager.SetMediator(app);
  LoadGamePicture(m_PlayerButtonPicture, "obj\\c_000_086.bmp", kPlayerButtons * kPlayerWidth, 5 * kPlayerHeight);
  LoadGamePicture(m_PlayerHelpPicture, "obj\\c_000_087.bmp", kPlayerButtons * kHelpWidth, kHelpHeight);
  for (int i = 0; i < kPlayerButtons; ++i) {
    CButtonEx& button = m_PlayerButtons[i];
    // After the grid size come five column and row pairs, one for each look of the button: column
    // i, rows 0 to 4.
    button.Create(&m_PlayerButtonPicture, kPlayerButtons, 5, i, 0, i, 1, i, 2, i, 3, i, 4);
    button.SetEnableIntersectUp(true);
    // Previous and next are single actions and spring back. The others show a lasting state, which
    // Play, Pause, Stop and the mode code set themselves.
    button.SetAutoPushUp(i == kPrevious || i == kNext);
    // The two mode buttons must still take the mouse while they are down, or a second push could
    // not release the mode in Update.
    button.SetEnableIntersectDown(i == kShuffle || i == kThrough);
    const POINT at = PlayerButtonPosition(i);
    button.SetPos(at.x, at.y);
    m_PlayerHelp[i] = std::make_unique<CZoomMotionTexture>(kHelpMotion, true);
    m_PlayerHelp[i]->SetTexture(&m_PlayerHelpPicture);
    // Each help text is one cell of a single row: button 2 shows x from 200 to 300.
    m_PlayerHelp[i]->SetSourceRect(RECT{kHelpWidth * i, 0, kHelpWidth * (i + 1), kHelpHeight});
    m_PlayerHelp[i]->SetPos(kPlayerHelpX, kPlayerHelpTop + kPlayerStep * i);
    m_PlayerHelp[i]->SetAlpha(255);
    m_PlayerHelp[i]->SetFrameCount(kHelpFrames);
    m_PlayerHelp[i]->Hide();
    // The manager is given plain pointers; the button and its help picture stay members of the
    // scene.
    m_PlayerManager.AddButton(&button, m_PlayerHelp[i].get());
  }

  // The page buttons share the gallery's page picture: the room never needs a second page, but the button
  // of the shown one is there to see.
  m_PageManager.SetMediator(app);
  LoadGamePicture(m_PagePicture, "obj\\c_000_003.bmp", 7 * kPageWidth, 3 * kPageHeight);
  for (int j = 0; j < kPageButtons; ++j) {
    CButton& button = m_PageButtons[j];
    // The sheet has three rows, so the last three looks share row 2.
    button.Create(&m_PagePicture, 7, 3, j, 0, j, 1, j, 2, j, 2, j, 2);
    button.SetAutoPushUp(false);
    button.SetEnableIntersectDown(false);
    button.SetPos(kPageLeft + kPageStep * j, kPageY);
    m_PageManager.AddButton(&button, nullptr);
  }

  // Only the table's tracks can ever be shown, so only their pictures are loaded.
  m_TrackManager.SetMediator(app);
  const int tracks = std::min(kTracks, app->GetConfigData().GetSoundViewCount());
  for (int k = 0; k < kTracks; ++k) {
    if (k < tracks) {
      LoadGamePicture(m_TrackPictures[k], ObjPicture(kFirstButtonPicture + k).c_str(), kTrackWidth, 3 * kTrackHeight);
      LoadGamePicture(m_TitlePictures[k], ObjPicture(kFirstTitlePicture + k).c_str(), kTitleWidth, kTitleHeight);
    }
    CButton& button = m_TrackButtons[k];
    // Rows 3 and 4 lie outside the 1 x 3 grid and show as row 2.
    button.Create(&m_TrackPictures[k], 1, 3, 0, 0, 0, 1, 0, 2, 0, 3, 0, 4);
    button.SetAutoPushUp(false);
    button.SetEnableIntersectDown(false);
    m_TrackManager.AddButton(&button, nullptr);
  }

  LoadGamePicture(m_StatePicture, "obj\\c_000_085.bmp", 3 * kStateWidth, kStateHeight);
  m_StateGlyphs.Create(&m_StatePicture, 3, 1);
  for (CButtonManager* manager : {&m_PlayerManager, &m_PageManager, &m_TrackManager})
    manager->m_State = CButtonManager::kShown;

  m_CheckWindow.SetMediator(app);
  // The same stopped state that Stop sets, with no current track chosen yet.
  m_PlayerButtons[kPlay].PushUp();
  m_PlayerButtons[kPause].Disable();
  m_PlayerButtons[kStop].PushDown();
  m_Playing = m_Paused = false;
  m_pPlayer->FadeOut(kFadeMs);

  // Needs the page and track buttons created above, since it places both. The player buttons are
  // disabled after their first looks are set, so that an empty room ends with all of them off.
  ShowPage(0);
  if (FirstUnlocked() < 0)
    for (CButtonEx& button : m_PlayerButtons) button.Disable();
}

void CSoundViewScene::ShowPage(int page) {
  m_Page = page;
  // Only the pages that can hold one of the table's tracks have a button: a page without any would show an
  // empty list. The first page is always there.
  const int tracks = std::min(kTracks, GetMediator()->GetConfigData().GetSoundViewCount());
  for (int j = 0; j < kPageButtons; ++j) {
    CButton& button = m_PageButtons[j];
    // tracks is never above kTracks, so for j = 1 the test kTracks >= tracks already holds and
    // only the first page keeps its button.
    if (j > 0 && j * kTracks >= tracks) {
      button.Disable();
      button.SetPos(kNowhere, kNowhere);
      continue;
    }
    button.SetPos(kPageLeft + kPageStep * j, kPageY);
    if (j == page)
      button.PushDown();
    else
      button.PushUp();
  }
  // The page label is the page sheet's cell of the shown page in its chosen look, beside the list's first
  // row; the whole sheet drawn there would show every page number in all three looks under the tracks.
  LoadGamePicture(m_PageLabel, "obj\\c_000_003.bmp", 7 * kPageWidth, 3 * kPageHeight);
  m_PageLabelCells.Create(&m_PageLabel, 7, 3);
  LayoutTracks();
}

// Sets each track button afresh from the lock, the page and the current track. It has to run after
// m_CurrentTrack changes, or the old row stays pushed down.
void CSoundViewScene::LayoutTracks() {
  for (int i = 0; i < kTracks; ++i) {
    CButton& button = m_TrackButtons[i];
    if (IsUnlocked(i) && i / kTracks == m_Page) {
      const POINT at = TrackPosition(i);
      button.SetPos(at.x, at.y);
      if (i == m_CurrentTrack)
        button.PushDown();
      else
        button.PushUp();
    } else {
      button.Disable();
      button.SetPos(kNowhere, kNowhere);
    }
  }
}

// Without a current track the shown page stays. When the page does change, ShowPage lays out the
// tracks again.
void CSoundViewScene::TurnToCurrentPage() {
  if (m_CurrentTrack >= 0 && m_CurrentTrack / kTracks != m_Page) ShowPage(m_CurrentTrack / kTracks);
}

// Opens and starts the track from its beginning, without touching the playing flags on success.
// The track must be an index of the sound table, as it is used without a range check.
bool CSoundViewScene::PlayTrack(int track) {
  const CConfigData& config = App()->GetConfigData();
  const std::string& file = config.GetSoundTable()[static_cast<size_t>(track)].m_SoundName;
  if (!m_pPlayer->Open(file.c_str())) {
    // A track that cannot be opened would otherwise "end" at once, every frame.
    VuskGameSDK4th::Base::Auxiliary::DebugPrint("音楽鑑賞: %s を開けません", file.c_str());
    // Stop clears m_Playing, so the end-of-track test in Update does not fire again for this file.
    Stop();
    return false;
  }
  // The room's own player uses the setting times 10, so a setting of 80 gives level 800.
  m_pPlayer->SetVolumeLevel(config.GetSetting(CApp::kSettingBgm) * 10);
  m_pPlayer->Play(false, 0.0);
  return true;
}

// Starts the current track or resumes a paused one. The buttons take their playing look first; if
// nothing is unlocked or the file does not open, Stop puts them back.
void CSoundViewScene::Play() {
  m_PlayerButtons[kPlay].PushDown();
  m_PlayerButtons[kPause].PushUp();
  m_PlayerButtons[kStop].PushUp();
  if (m_CurrentTrack < 0) {
    m_CurrentTrack = FirstUnlocked();
    if (m_CurrentTrack < 0) {
      Stop();
      return;
    }
  }
  // A paused track is still open and goes on where it stood. Whoever wants another track must call
  // Stop first to clear m_Paused, or the old one would resume.
  if (m_Paused)
    m_pPlayer->Replay();
  else if (!PlayTrack(m_CurrentTrack))
    return;
  m_Playing = true;
  m_Paused = false;
  LayoutTracks();
  TurnToCurrentPage();
}

// m_Playing stays true during a pause, so Next and Previous still start the track they move to.
// With nothing playing, Stop restores the stopped look of the buttons.
void CSoundViewScene::Pause() {
  if (!m_Playing) {
    Stop();
    return;
  }
  m_PlayerButtons[kPlay].PushUp();
  m_PlayerButtons[kPause].PushDown();
  m_PlayerButtons[kStop].PushUp();
  m_pPlayer->Pause();
  m_Paused = true;
}

// m_CurrentTrack is kept, so a later Play starts the same track from its beginning.
void CSoundViewScene::Stop() {
  m_PlayerButtons[kPlay].PushUp();
  m_PlayerButtons[kPause].Disable();
  m_PlayerButtons[kStop].PushDown();
  m_Playing = m_Paused = false;
  m_pPlayer->FadeOut(kFadeMs);
}

void CSoundViewScene::Next() {
  // With at least one track unlocked, the searches below must find one within kTracks moves.
  if (FirstUnlocked() < 0) return;
  if (m_Random) {
    if (m_CurrentTrack < 0) {
      for (int i = 0; i < kTracks; ++i)
        if (IsUnlocked(m_RandomOrder[i])) {
          m_RandomCursor = i;
          break;
        }
    } else {
      // Walks the shuffled order as a ring and skips locked tracks. If only one track is unlocked,
      // the walk comes back to it after a full round.
      for (int moves = 0; moves < kTracks + 1; ++moves) {
        m_RandomCursor = m_RandomCursor >= kTracks - 1 ? 0 : m_RandomCursor + 1;
        if (IsUnlocked(m_RandomOrder[m_RandomCursor])) break;
      }
    }
    m_CurrentTrack = m_RandomOrder[m_RandomCursor];
  } else if (m_CurrentTrack < 0) {
    m_CurrentTrack = FirstUnlocked();
  } else {
    // The same walk in table order: with tracks 0 and 2 unlocked, track 0 leads past 1 to 2, and
    // from 2 the search wraps round to 0.
    for (int moves = 0; moves < kTracks + 1; ++moves) {
      m_CurrentTrack = m_CurrentTrack >= kTracks - 1 ? 0 : m_CurrentTrack + 1;
      if (IsUnlocked(m_CurrentTrack)) break;
    }
  }
  LayoutTracks();
  TurnToCurrentPage();
  // While stopped, only the selection moves. Otherwise Stop clears the pause, so that Play opens
  // the new track.
  if (m_Playing) {
    Stop();
    Play();
  }
}

void CSoundViewScene::Previous() {
  if (FirstUnlocked() < 0) return;
  if (m_CurrentTrack < 0) {
    m_CurrentTrack = FirstUnlocked();
    // The cursor is set to the chosen track's place, so that the next step in the shuffled order
    // starts from there.
    if (m_Random)
      for (int i = 0; i < kTracks; ++i)
        if (m_RandomOrder[i] == m_CurrentTrack) m_RandomCursor = i;
  } else if (m_Random) {
    for (int moves = 0; moves < kTracks + 1; ++moves) {
      // The mirror of Next: from place 0 the cursor goes to the last one, kTracks - 1.
      m_RandomCursor = m_RandomCursor <= 0 ? kTracks - 1 : m_RandomCursor - 1;
      if (IsUnlocked(m_RandomOrder[m_RandomCursor])) break;
    }
    m_CurrentTrack = m_RandomOrder[m_RandomCursor];
  } else {
    for (int moves = 0; moves < kTracks + 1; ++moves) {
      m_CurrentTrack = m_CurrentTrack <= 0 ? kTracks - 1 : m_CurrentTrack - 1;
      if (IsUnlocked(m_CurrentTrack)) break;
    }
  }
  LayoutTracks();
  TurnToCurrentPage();
  if (m_Playing) {
    Stop();
    Play();
  }
}

void CSoundViewScene::SelectTrack(int track) {
  // The shuffle goes on from the track picked by hand, not from the place where the cursor was.
  if (m_Random)
    for (int i = 0; i < kTracks; ++i)
      if (m_RandomOrder[i] == track) m_RandomCursor = i;
  m_CurrentTrack = track;
  LayoutTracks();
  TurnToCurrentPage();
  if (m_Playing || m_Paused) {
    Stop();
    Play();
  }
}

// Swapping entries of the plain order keeps every track in it exactly once. The cursor then goes
// to the current track's new place, or stays at 0 if there is none.
void CSoundViewScene::Shuffle() {
  for (int i = 0; i < kTracks; ++i) m_RandomOrder[i] = i;
  for (int i = 0; i < kTracks; ++i) std::swap(m_RandomOrder[i], m_RandomOrder[ShuffleRandom().Get(kTracks)]);
  m_RandomCursor = 0;
  for (int i = 0; i < kTracks; ++i)
    if (m_RandomOrder[i] == m_CurrentTrack) m_RandomCursor = i;
}

void CSoundViewScene::LeaveMusic(bool menuMusic) {
  // The first call decides: once Update has left the music, the call from Finalize does nothing.
  if (m_bMusicLeft) return;
  m_bMusicLeft = true;
  CApp* app = App();
  m_pPlayer->FadeOut(kFadeMs);
  if (menuMusic && m_BgmWasPlaying) {
    auto& bgm = app->GetBgm();
    if (!bgm.Open(kMenuMusic))
      VuskGameSDK4th::Base::Auxiliary::DebugPrint("音楽 %s を開けません (無音になります)", kMenuMusic);
    app->SetBgmBaseLevel(kMenuMusicBaseLevel);
    bgm.SetVolumeLevel(app->GetConfigData().GetSetting(CApp::kSettingBgm) * kMenuMusicBaseLevel / 100);
    bgm.FadeIn(0, kFadeMs, 0.0);
  }
  app->GetTalkManager()->RestoreAllSoundVolume(kFadeMs);
}

void CSoundViewScene::Finalize() {
  // Without a mediator there is no application whose sounds could be given back.
  if (GetMediator() != nullptr) LeaveMusic(false);
}

int CSoundViewScene::GetStateGlyph() const {
  // Tested before m_Playing, which is true during a pause as well.
  if (m_Paused) return kGlyphPaused;
  if (!m_Playing) return kGlyphStopped;
  return kGlyphPlaying;
}

void CSoundViewScene::PlayerButtonPushed(int index) {
  switch (index) {
    case kPlay: Play(); break;
    case kPause: Pause(); break;
    case kStop: Stop(); break;
    case kPrevious: Previous(); break;
    case kNext: Next(); break;
    case kShuffle:
      // The two modes exclude each other, so each lets go of the other's button. m_RepeatOne is
      // true in shuffle too, but Update tests m_Random first, so shuffle still moves on.
      m_Random = true;
      Shuffle();
      m_RepeatOne = true;
      m_PlayerButtons[kThrough].PushUp();
      break;
    case kThrough:
      m_RepeatOne = false;
      m_Random = false;
      m_PlayerButtons[kShuffle].PushUp();
      break;
    default: break;
  }
}

void CSoundViewScene::Update() {
  CApp* app = App();
  auto* control = app->GetSceneControl();
  // During a scene change neither input nor the end of a track is handled.
  if (control->IsBusy()) return;

  auto& keys = app->GetVirtualKey();
  const bool click = keys.IsPressed(CApp::kKeyDecide);
  const bool cancel = keys.IsPressed(CApp::kKeyCancel);
  int x = 0, y = 0;
  app->GetMouse().GetPos(x, y);
  m_CheckWindow.UpdateInput(click, x, y);
  m_CheckWindow.Update();
  // The check window is updated first, and the buttons take input only if it is closed after that.
  FeedButtonManagers({&m_Side.GetManager(), &m_PlayerManager, &m_PageManager, &m_TrackManager},
                     m_CheckWindow.GetState() == CAdvCheckWindow::kClosed, click, x, y);

  // The end of a track: the same one again, or on to the next in shuffle and play-through.
  if (m_Playing && !m_Paused && !m_pPlayer->IsPlay()) {
    if (m_Random || !m_RepeatOne)
      Next();
    else
      PlayTrack(m_CurrentTrack);
  }

  bool leaving = false;
  // A true result ends this frame's work even if leaving is false; the menu music comes back only
  // when it is true.
  if (m_Side.TakeWayOut(m_CheckWindow, cancel, &leaving)) {
    if (leaving) LeaveMusic(true);
    return;
  }

  const int side = m_Side.TakeEvent();
  if (side >= 0) {
    m_Side.Act(side, m_CheckWindow);
    // Another page or the way back: the room's music goes and the talk's sounds return, but the menu music
    // stays off.
    if (side != CMenuSideColumn::kQuit && side != CMenuSideColumn::kTitle) LeaveMusic(false);
    return;
  }
  for (int i = 0; i < kPlayerButtons; ++i) {
    CButtonEx& button = m_PlayerButtons[i];
    if (button.IsIntersectMouseFirst()) app->PlayHoverSound();
    if (button.IsPushDown()) {
      app->PlayClickSound();
      PlayerButtonPushed(i);
    } else if (button.IsPushUp() && (i == kShuffle || i == kThrough)) {
      // The mode button pushed again lets go of its mode.
      app->PlayCancelSound();
      // Either release ends in repeating one track. Letting go of shuffle also draws a new order.
      m_Random = false;
      if (i == kShuffle) Shuffle();
      m_RepeatOne = true;
      m_PlayerButtons[i == kShuffle ? kThrough : kShuffle].PushUp();
    }
  }
  for (int j = 0; j < kPageButtons; ++j) {
    if (m_PageButtons[j].IsIntersectMouseFirst()) app->PlayHoverSound();
    if (m_PageButtons[j].IsPushDown()) {
      app->PlayClickSound();
      ShowPage(j);
    }
  }
  for (int t = 0; t < kTracks; ++t) {
    if (m_TrackButtons[t].IsIntersectMouseFirst()) app->PlayHoverSound();
    if (m_TrackButtons[t].IsPushDown()) {
      app->PlayClickSound();
      SelectTrack(t);
    }
  }
}

void CSoundViewScene::Draw() {
  m_Background.Draw(0.0f, 0.0f, 0xFFFFFFFF);
  // Row 2 of the sheet holds the chosen look, and the page number is the column.
  m_PageLabelCells.Draw(m_Page, 2, kLabelX, kLabelY, 0xFFFFFFFF);
  m_StateGlyphs.Draw(GetStateGlyph(), 0, kStateX, kStateY, 0xFFFFFFFF);
  if (m_CurrentTrack >= 0 && m_TitlePictures[m_CurrentTrack].IsValid())
    m_TitlePictures[m_CurrentTrack].Draw(kTitleX, kTitleY, 0xFFFFFFFF);
  m_TrackManager.Draw();
  m_PageManager.Draw();
  m_Side.GetManager().Draw();
  m_PlayerManager.Draw();
  // Drawn last, so that the window lies over the buttons.
  m_CheckWindow.Draw();
}

void CSoundViewScene::Restore() {
  // The side column's manager is included because Draw shows it from here as well.
  for (CButtonManager* manager : {&m_Side.GetManager(), &m_PlayerManager, &m_PageManager, &m_TrackManager})
    manager->Restore();
  m_CheckWindow.Restore();
}
