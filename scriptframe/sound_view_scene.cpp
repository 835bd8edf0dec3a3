#include "scriptframe/sound_view_scene.h"

#include <algorithm>
#include <climits>

#include "base/auxiliary/debug_print.h"
#include "base/math/random.h"

namespace VuskGameSDK4th::GameFrameWithScript {

namespace {
constexpr int kNoMouse = CGameScript_ButtonSpriteTask::kNoMouse;
constexpr int kSettingMusicVolume = 8;
constexpr int kSettingTutorial = 13;
constexpr int kRoomButtons = kButtonRepeat + 1;

// Button kinds of the room's indices: side and player buttons pulse; return, previous and next pop up by
// themselves; random and repeat stay pushed until pushed again; the sub-page buttons are plain.
int RoomButtonKind(int index) {
  if (index == kButtonInit) return -1;
  if (index == kButtonReturn || index == kButtonPrev || index == kButtonNext) return 4;
  if (index == kButtonRandom || index == kButtonRepeat) return 5;
  if (index >= kButtonSubPage && index < kButtonSubPage + 10) return 0;
  return 3;
}

// One generator for the room's shuffles, made at its first use and kept for the whole program.
Base::Math::CRandom& ShuffleRandom() {
  static Base::Math::CRandom random;
  return random;
}

int MusicLevel(const GameLibrary::CConfigData& config) {
  return static_cast<int>(std::clamp<int64_t>(static_cast<int64_t>(config.GetSetting(kSettingMusicVolume)) * 10,
                                              INT32_MIN, INT32_MAX));
}
}  // namespace

CExecuteSoundViewScene::CExecuteSoundViewScene() : m_pPlayer(std::make_unique<Base::Sound::CSoundEx>()) {}

CExecuteSoundViewScene::~CExecuteSoundViewScene() = default;

int CExecuteSoundViewScene::_TrackCount() const {
  CGameFrameWithScript* frame = GetMediator();
  return frame != nullptr ? frame->GetConfigData()->GetSoundViewCount() : 0;
}

bool CExecuteSoundViewScene::_IsUnlocked(int track) const {
  CGameFrameWithScript* frame = GetMediator();
  return frame != nullptr && frame->GetConfigData()->IsSoundViewUnlocked(track);
}

void CExecuteSoundViewScene::Initialize() {
  CGameFrameWithScript* frame = GetMediator();
  if (frame == nullptr) return;
  frame->AddConfigObserver(this);
  _MakeParts();
  _ReadLayout();
}

void CExecuteSoundViewScene::_ReadLayout() {
  CGameFrameWithScript* frame = GetMediator();
  Base::File::CScriptReader reader;
  if (!reader.Open(kLayoutFile)) {
    Base::Auxiliary::DebugPrint("%s cannot be read: the music room stays empty\n", kLayoutFile);
    return;
  }
  std::string tokens[2];
  while (reader.ReadLine(2, tokens)) {
    const std::string key = tokens[0];
    const int button = ButtonIndex(key, kRoomButtons);
    int state = -1;
    if (key == "#state_play") state = kStatePlay;
    if (key == "#state_pause") state = kStatePause;
    if (key == "#state_stop") state = kStateStop;
    if (key == "#page_sound") {
      CLayoutSection section(reader, kLayoutFile, key);
      section.ReadPair(m_PageColumns, m_PageRows);
      section.ReadPair(m_TrackOrigin[0], m_TrackOrigin[1]);
      section.ReadPair(m_TrackStep[0], m_TrackStep[1]);
      section.ReadPair(m_TitlePos[0], m_TitlePos[1]);
    } else if (state >= 0) {
      CLayoutSection section(reader, kLayoutFile, key);
      const std::string file = section.ReadText();
      int32_t x = 0, y = 0, columns = 1, rows = 1, cellX = 0, cellY = 0;
      section.ReadPair(x, y);
      section.ReadGrid(columns, rows);
      section.ReadPair(cellX, cellY);
      auto sprite = std::make_unique<CGameScript_DivideSpriteTask>(frame->GetTexturePool());
      m_StateSprites[state].reset();
      if (!file.empty() && sprite->Load(file.c_str(), true, columns, rows)) {
        sprite->SetPos(x, y);
        sprite->SetCell(cellX, cellY);
        sprite->SetBright(255);
        m_StateSprites[state] = std::move(sprite);
      }
    } else if (key == "#object" || key == "#page_show_object") {
      CLayoutSection section(reader, kLayoutFile, key);
      _ReadPictureSection(section);
    } else if (button >= 0) {
      CLayoutSection section(reader, kLayoutFile, key);
      _ReadButtonSection(section, button, RoomButtonKind(button));
    }
  }
  _ClampPageGrid(kLayoutFile, "#page_sound", m_PageColumns, m_PageRows);
  // Every sub-page shows the same slots: only one page's buttons are made.
  for (int slot = 0; slot < _SlotCount(); ++slot)
    m_TrackButtons[slot] = std::make_unique<CGameScript_ButtonSpriteTask>(frame->GetTexturePool());
  m_bLayoutRead = true;

  Shuffle();
  m_Buttons[kButtonGotoSoundView]->PushDown();
  ShowCategory(0);
  Stop();
  if (frame->GetTalkManager() != nullptr) frame->GetTalkManager()->FadeOutAllSound(1000);
  if (frame->GetPlayViewTalkManager() != nullptr) frame->GetPlayViewTalkManager()->FadeOutAllSound(1000);
  bool any = false;
  for (int t = 0; t < _TrackCount() && !any; ++t) any = _IsUnlocked(t);
  if (!any) {
    for (int k = 0; k < kCategories; ++k) m_Buttons[kButtonCategory + k]->Disable();
    for (int k = 0; k < kSubPageButtons; ++k) {
      m_Buttons[kButtonSubPage + k]->Disable();
      m_Buttons[kButtonSubPage + k]->Release();
    }
    for (int i = kButtonPlay; i <= kButtonRepeat; ++i) m_Buttons[i]->Disable();
  }
}

void CExecuteSoundViewScene::Shuffle() {
  const int count = _TrackCount();
  m_RandomOrder.resize(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) m_RandomOrder[static_cast<size_t>(i)] = i;
  for (int i = 0; i < count; ++i) {
    const uint32_t j = ShuffleRandom().Get(static_cast<uint32_t>(count));
    std::swap(m_RandomOrder[static_cast<size_t>(i)], m_RandomOrder[j]);
  }
}

void CExecuteSoundViewScene::ShowCategory(int category) {
  if (!m_bLayoutRead) return;
  const int per = _SlotCount();
  _ShowCategoryButtons(category, std::max(1, (_TrackCount() + per - 1) / per));
  m_Category = category;
  ShowSubPage(0);
}

void CExecuteSoundViewScene::ShowSubPage(int subPage) {
  CGameFrameWithScript* frame = GetMediator();
  if (!m_bLayoutRead || frame == nullptr) return;
  _ShowSubPageButtons(subPage);
  for (auto& track : m_TrackButtons)
    if (track != nullptr) track->Release();
  const GameLibrary::CConfigData& config = *frame->GetConfigData();
  const int per = _SlotCount();
  const int64_t first = static_cast<int64_t>(per) * std::max(0, subPage);
  for (int slot = 0; slot < per && first + slot < _TrackCount(); ++slot) {
    const int track = static_cast<int>(first + slot);
    if (!_IsUnlocked(track)) continue;
    const GameLibrary::SoundViewEntry& entry = config.GetSoundTable()[static_cast<size_t>(track)];
    int cells[10];
    for (int look = 0; look < 5; ++look) {
      cells[2 * look] = entry.m_Pair[look][0];
      cells[2 * look + 1] = entry.m_Pair[look][1];
    }
    CGameScript_ButtonSpriteTask& button = *m_TrackButtons[slot];
    if (!button.Load(0, entry.m_Name2.c_str(), true, entry.m_Value[0], entry.m_Value[1], cells)) continue;
    // The list runs down each column before it moves on to the next.
    button.SetPos(LayoutPlace(m_TrackOrigin[0], slot / m_PageRows, m_TrackStep[0]),
                  LayoutPlace(m_TrackOrigin[1], slot % m_PageRows, m_TrackStep[1]));
    button.SetBright(255);
    if (track == m_CurrentTrack) button.PushDown();
  }
}

void CExecuteSoundViewScene::SelectTrack(int track) {
  CGameFrameWithScript* frame = GetMediator();
  if (!m_bLayoutRead || frame == nullptr) return;
  if (track < 0) {
    for (auto& button : m_TrackButtons)
      if (button != nullptr) button->PushUp();
    m_CurrentTrack = -1;
    m_RandomCursor = 0;
    return;
  }
  const int count = _TrackCount();
  if (count <= 0) return;
  track = std::min(track, count - 1);
  const int per = _SlotCount();
  if (track / per != m_SubPage) ShowSubPage(track / per);
  const int shownSlot = track - m_SubPage * per;
  for (int slot = 0; slot < kSlots && m_TrackButtons[slot] != nullptr; ++slot) {
    if (slot == shownSlot)
      m_TrackButtons[slot]->PushDown();
    else
      m_TrackButtons[slot]->PushUp();
  }
  m_CurrentTrack = track;
  const auto at = std::find(m_RandomOrder.begin(), m_RandomOrder.end(), track);
  m_RandomCursor = at != m_RandomOrder.end() ? static_cast<int32_t>(at - m_RandomOrder.begin()) : 0;
  auto title = std::make_unique<CGameScript_DivideSpriteTask>(frame->GetTexturePool());
  m_StateSprites[kStateTitle].reset();
  const std::string& picture = frame->GetConfigData()->GetSoundTable()[static_cast<size_t>(track)].m_TitlePicture;
  if (!picture.empty() && title->Load(picture.c_str(), true, 1, 1)) {
    title->SetPos(m_TitlePos[0], m_TitlePos[1]);
    title->SetBright(255);
    m_StateSprites[kStateTitle] = std::move(title);
  }
  if (m_Paused)
    _OpenTrack(track);
  else if (m_Playing)
    _PlayTrack(track);
}

void CExecuteSoundViewScene::_OpenTrack(int track) {
  CGameFrameWithScript* frame = GetMediator();
  if (frame == nullptr || m_pPlayer == nullptr || track < 0 || track >= _TrackCount()) return;
  m_pPlayer->Open(frame->GetConfigData()->GetSoundTable()[static_cast<size_t>(track)].m_SoundName.c_str());
  m_pPlayer->SetVolumeLevel(MusicLevel(*frame->GetConfigData()));
  m_pPlayer->SetPanLevel(0);
}

void CExecuteSoundViewScene::_PlayTrack(int track) {
  _OpenTrack(track);
  if (m_pPlayer != nullptr) m_pPlayer->Play(false, 0.0);
}

void CExecuteSoundViewScene::Play() {
  if (!m_bLayoutRead) return;
  if (m_CurrentTrack < 0) {
    int chosen = -1;
    if (m_Random) {
      Shuffle();
      for (int32_t t : m_RandomOrder)
        if (_IsUnlocked(t)) {
          chosen = t;
          break;
        }
    } else {
      for (int t = 0; t < _TrackCount() && chosen < 0; ++t)
        if (_IsUnlocked(t)) chosen = t;
    }
    if (chosen < 0) return;
    SelectTrack(chosen);
  }
  if (m_Paused && m_pPlayer != nullptr)
    m_pPlayer->Replay();
  else
    _PlayTrack(m_CurrentTrack);
  m_Buttons[kButtonPlay]->PushDown();
  m_Buttons[kButtonPause]->PushUp();
  m_Buttons[kButtonStop]->PushUp();
  m_Playing = true;
  m_Paused = false;
}

void CExecuteSoundViewScene::Pause() {
  if (!m_bLayoutRead) return;
  m_Buttons[kButtonPlay]->PushUp();
  m_Buttons[kButtonPause]->PushDown();
  if (m_pPlayer != nullptr) m_pPlayer->Pause();
  m_Paused = true;
}

void CExecuteSoundViewScene::Stop() {
  if (!m_bLayoutRead) return;
  if (m_pPlayer != nullptr) m_pPlayer->Stop();
  m_Buttons[kButtonPlay]->PushUp();
  m_Buttons[kButtonPause]->Disable();
  m_Buttons[kButtonStop]->PushDown();
  m_Playing = false;
  m_Paused = false;
  Shuffle();
}

void CExecuteSoundViewScene::Next() {
  const int count = _TrackCount();
  if (!m_bLayoutRead || count <= 0) return;
  if (m_CurrentTrack < 0) {
    for (int t = 0; t < count; ++t)
      if (_IsUnlocked(t)) {
        SelectTrack(t);
        return;
      }
    return;
  }
  if (m_Random && static_cast<int>(m_RandomOrder.size()) == count) {
    int cursor = m_RandomCursor;
    for (int moves = 0; moves < count; ++moves) {
      cursor = cursor + 1 >= count ? 0 : cursor + 1;
      if (_IsUnlocked(m_RandomOrder[static_cast<size_t>(cursor)])) break;
    }
    SelectTrack(m_RandomOrder[static_cast<size_t>(cursor)]);
    return;
  }
  int track = m_CurrentTrack;
  for (int moves = 0; moves < count; ++moves) {
    track = track + 1 >= count ? 0 : track + 1;
    if (_IsUnlocked(track)) break;
  }
  SelectTrack(track);
}

void CExecuteSoundViewScene::Previous() {
  const int count = _TrackCount();
  if (!m_bLayoutRead || count <= 0) return;
  if (m_CurrentTrack < 0) {
    for (int t = count - 1; t >= 0; --t)
      if (_IsUnlocked(t)) {
        SelectTrack(t);
        return;
      }
    return;
  }
  if (m_Random && static_cast<int>(m_RandomOrder.size()) == count) {
    int cursor = m_RandomCursor;
    for (int moves = 0; moves < count; ++moves) {
      cursor = cursor <= 0 ? count - 1 : cursor - 1;
      if (_IsUnlocked(m_RandomOrder[static_cast<size_t>(cursor)])) break;
    }
    SelectTrack(m_RandomOrder[static_cast<size_t>(cursor)]);
    return;
  }
  int track = m_CurrentTrack;
  for (int moves = 0; moves < count; ++moves) {
    track = track <= 0 ? count - 1 : track - 1;
    if (_IsUnlocked(track)) break;
  }
  SelectTrack(track);
}

void CExecuteSoundViewScene::SetRandom(bool on) {
  m_Random = on;
  if (!on || !m_bLayoutRead) return;
  m_Buttons[kButtonRandom]->PushDown();
  m_Buttons[kButtonRepeat]->PushUp();
  m_Repeat = false;
}

void CExecuteSoundViewScene::SetRepeat(bool on) {
  m_Repeat = on;
  if (!on || !m_bLayoutRead) return;
  m_Buttons[kButtonRandom]->PushUp();
  m_Buttons[kButtonRepeat]->PushDown();
  m_Random = false;
}

void CExecuteSoundViewScene::_LeaveMusic(bool restoreTalk) {
  if (m_MusicLeft) return;
  m_MusicLeft = true;
  if (m_pPlayer != nullptr) m_pPlayer->FadeOut(kLeaveFadeMs);
  CGameFrameWithScript* frame = GetMediator();
  if (!restoreTalk || frame == nullptr) return;
  if (frame->GetTalkManager() != nullptr) frame->GetTalkManager()->RestoreAllSoundVolume(1000);
  if (frame->GetPlayViewTalkManager() != nullptr) frame->GetPlayViewTalkManager()->RestoreAllSoundVolume(1000);
}

void CExecuteSoundViewScene::_StartClosingFade() {
  CGalleryPageBase::_StartClosingFade();
  // The program ends at the end of this fade: the talk sounds stay faded out, only the room's music goes.
  _LeaveMusic(false);
}

void CExecuteSoundViewScene::OnUpdateConfig(GameLibrary::CConfigData& config) {
  if (m_pPlayer != nullptr) m_pPlayer->SetVolumeLevel(MusicLevel(config));
}

void CExecuteSoundViewScene::Update() {
  CGameFrameWithScript* frame = GetMediator();
  if (frame == nullptr || m_Buttons[0] == nullptr) return;
  for (auto& object : m_Objects) object->Update();
  _UpdateMessageBox();
  _UpdateFade();
  for (auto& object : m_PageObjects)
    if (object != nullptr) object->Update();
  for (auto& sprite : m_StateSprites)
    if (sprite != nullptr) sprite->Update();
  if (m_pHints != nullptr) m_pHints->Update();

  // The end of a track: the same one again, or on through the list in a mode.
  if (m_Playing && !m_MusicLeft && !m_Paused && m_pPlayer != nullptr && !m_pPlayer->IsPlay()) {
    if (m_Repeat || m_Random)
      Next();  // plays the next track, as the player is playing
    else
      _PlayTrack(m_CurrentTrack);
  }

  const bool open = _IsInputOpen();
  const bool transition = frame->IsTransition();
  int mx = 0, my = 0;
  _GetMouse(mx, my);
  const bool click = _IsClick();
  for (int slot = 0; slot < kSlots && m_TrackButtons[slot] != nullptr; ++slot) {
    CGameScript_ButtonSpriteTask& track = *m_TrackButtons[slot];
    if (track.GetButton() == nullptr) continue;
    if (open)
      track.UpdateButtonInput(mx, my, click);
    else
      track.UpdateButtonInput(kNoMouse, kNoMouse, false);
    track.Update();
    if (transition || !track.IsPushDown()) continue;
    SelectTrack(m_SubPage * _SlotCount() + slot);
    if (!m_Playing) Play();
  }
  if (_UpdateRightClick()) return;
  _UpdateButtons([](int i) { return i >= kButtonPlay && i <= kButtonRepeat; });
  _UpdateBoxAnswers();
  if (transition) return;
  for (int k = 0; k < kCategories; ++k)
    if (m_Buttons[kButtonCategory + k]->IsPushDown()) ShowCategory(k);
  for (int k = 0; k < kSubPageButtons; ++k)
    if (m_Buttons[kButtonSubPage + k]->IsPushDown()) ShowSubPage(k);
  if (_UpdateSideButtons() >= 0) return;
  if (m_Buttons[kButtonPlay]->IsPushDown()) Play();
  if (m_Buttons[kButtonPause]->IsPushDown()) Pause();
  if (m_Buttons[kButtonStop]->IsPushDown()) Stop();
  if (m_Buttons[kButtonPrev]->IsPushDown()) Previous();
  if (m_Buttons[kButtonNext]->IsPushDown()) Next();
  if (m_Buttons[kButtonRandom]->IsPushDown()) SetRandom(true);
  if (m_Buttons[kButtonRepeat]->IsPushDown()) SetRepeat(true);
  if (m_Buttons[kButtonRandom]->IsPushUp()) SetRandom(false);
  if (m_Buttons[kButtonRepeat]->IsPushUp()) SetRepeat(false);
}

void CExecuteSoundViewScene::Draw() {
  CGameFrameWithScript* frame = GetMediator();
  if (frame == nullptr || m_Buttons[0] == nullptr) return;
  for (auto& object : m_Objects) object->Draw();
  for (auto& object : m_PageObjects)
    if (object != nullptr) object->Draw();
  if (m_StateSprites[kStateTitle] != nullptr) m_StateSprites[kStateTitle]->Draw();
  int state = -1;
  if (m_Paused)
    state = kStatePause;
  else if (m_Playing)
    state = kStatePlay;
  else if (m_CurrentTrack >= 0)
    state = kStateStop;
  if (state >= 0 && m_StateSprites[state] != nullptr) m_StateSprites[state]->Draw();
  for (auto& button : m_Buttons) button->Draw();
  for (int slot = 0; slot < kSlots && m_TrackButtons[slot] != nullptr; ++slot) m_TrackButtons[slot]->Draw();
  if (frame->GetConfigData()->GetSetting(kSettingTutorial) != 0 && m_pHints != nullptr) m_pHints->Draw();
  if (m_pMessageBox != nullptr) m_pMessageBox->Draw();
  _DrawFade();
}

void CExecuteSoundViewScene::_ForEachRoomPart(void (GameBase::ITask::*slot)()) {
  _ForEachPart(slot);
  for (auto& sprite : m_StateSprites)
    if (sprite != nullptr) (sprite.get()->*slot)();
  for (auto& track : m_TrackButtons)
    if (track != nullptr) (track.get()->*slot)();
}

void CExecuteSoundViewScene::Finalize() {
  for (auto& track : m_TrackButtons) track.reset();
  for (auto& sprite : m_StateSprites) sprite.reset();
  _ReleaseParts();
  if (GetMediator() != nullptr) GetMediator()->RemoveConfigObserver(this);
}

}  // namespace VuskGameSDK4th::GameFrameWithScript
