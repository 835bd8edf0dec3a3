/*
 * Plays an adventure script: each Update steps messages, pictures and choices, counts the current
 * wait down, and runs further commands only when neither a wait, a visible text, the backlog nor a
 * hidden window holds them back. The commands call back into the methods here, which pack their
 * arguments and pass them to the layer, message, sound and choice managers. HandleInput offers a
 * click to one stage after another and hides a finished text, which lets Update go on. Waits, skip
 * mode and script position live in m_Data, which GetState completes from the managers and Restore
 * spreads out again.
 */
#include "adventure/talk_manager.h"

#include <algorithm>

#include "adventure/saved_path.h"
#include "adventure/script_tool_helper.h"
#include "adventure/zangeki.h"
#include "base/auxiliary/debug_print.h"
#include "base/file/file_pool.h"
#include "graphics/transition/bitmap_fade.h"
#include "graphics/transition/trans3d_basic.h"

namespace VuskGameSDK4th::GameLibrary {

using Base::Thread::CCriticalLock;
using Kind = CTalkCgImageManager::Kind;

namespace {

// Indices for CConfigData::GetSetting. The two constants after the list of indices,
// kRightClickHides and kRightClickSkips, are values that kRightClickSetting can hold.
constexpr int kEffectsSetting = 1;
constexpr int kWaitsOnSetting = 2;
constexpr int kMessageSpeedSetting = 4;
constexpr int kAutoSpeedSetting = 5;
constexpr int kSkipModeSetting = 7;
constexpr int kVoiceVolumeSetting = 10;
constexpr int kRightClickSetting = 11;
constexpr int kWaitSpeedSetting = 12;
constexpr int kRightClickHides = 0;
constexpr int kRightClickSkips = 2;
constexpr int kFadeMotion = 1;
constexpr uint32_t kOpaqueBlack = 0xFF000000;

// Ids of the message window buttons that UpdateMsgButtons keeps in step with the play state.
enum Button { kSkipButton = 5, kAutoButton = 6, kBackTextButton = 11, kNextTextButton = 12, kVoiceButton = 13 };

// Takes 64 bits so that a product of volumes is limited before it is narrowed: 1200 with the range
// 0 to 1000 gives 1000.
int ClampLevel(int64_t level, int low, int high) { return static_cast<int>(std::clamp<int64_t>(level, low, high)); }

}  // namespace

// Parts that are given replace the default managers, and the rest are built here from the same
// configuration and sound factory. The config, texture pool, keys and mouse are only pointed to;
// keys and mouse may be null, the config may not.
CTalkManager::CTalkManager(CConfigData* config, GameBase::CTexturePool* texturePool, Base::Input::CVirtualKey* keys,
                           Base::Input::IMouse* mouse, bool replay, TalkManagerParts parts)
    : m_bReplay(replay), m_pConfig(config), m_pTexturePool(texturePool), m_pKeys(keys), m_pMouse(mouse),
      m_Factory(this) {
  SoundFactory sounds = parts.soundFactory ? parts.soundFactory : DefaultSoundFactory();
  m_pVoiceListPlayer = sounds();
  m_pConfig->AddObserver(this);
  m_pControl = std::make_unique<CScriptCommandControl>(&m_Factory);
  m_pLayers = parts.layers ? std::move(parts.layers) : std::make_unique<CTalkCgImageManager>(m_pConfig, m_pTexturePool);
  m_pLayers->SetSoundFactory(sounds);
  // The slash effect's sounds, opened by the sound loader when the script's look-ahead asks for the effect.
  m_pLayers->SetOpenedSounds([this](const std::string& file) {
    // The layers are built before the sound manager and outlive it in the destructor, so the
    // pointer is tested on each request.
    return m_pSounds ? m_pSounds->TakeLayerSound(file) : nullptr;
  });
  m_pMessages =
      parts.messages ? std::move(parts.messages) : std::make_unique<CTalkMessageManager>(m_pConfig, replay, sounds);
  m_pSounds = parts.sounds ? std::move(parts.sounds) : std::make_unique<CTalkSoundManager>(m_pConfig, sounds);
  m_pChoices = parts.choices ? std::move(parts.choices) : std::make_unique<CTalkSelectionManager>(m_pConfig);
  m_pMessages->SetSkipQuery([this] { return IsSkipping(); });
  _PutBaseLayer();
  // The base layer is only pending after _PutBaseLayer. Committing it and ending the transition at
  // once puts it in place before the first frame.
  UpdateCg(0, 0);
  EndUpdateCg();
  // Applies the present text speed to the new message manager, without waiting for a setting to
  // change.
  OnUpdateConfig(*m_pConfig);
}

// Queued requests are dropped while the managers still exist, and the observer is removed before
// they go, so a settings change cannot reach a message manager that has been destroyed.
CTalkManager::~CTalkManager() {
  _ClearQueues();
  m_pConfig->RemoveObserver(this);
  m_pChoices.reset();
  m_pSounds.reset();
  m_pMessages.reset();
  m_pLayers.reset();
  m_pControl.reset();
}

// Loads an opaque black layer of window size as a pending change, so the caller has to commit it
// with UpdateCg before it takes effect.
void CTalkManager::_PutBaseLayer() {
  LoadColor(kBaseLayer, false, m_pConfig->GetWindowWidth(), m_pConfig->GetWindowHeight(), kOpaqueBlack);
  ShowLayerNow(kBaseLayer);
}

// The file pool is emptied in either case; keepFollowing spares only the layer and sound requests,
// which belong to the script about to start.
void CTalkManager::_ClearQueues(bool keepFollowing) {
  Base::File::CFilePool::GetInstance().Clear();
  if (keepFollowing) return;
  m_pLayers->ClearPreloadQueue();
  m_pSounds->ClearPreload();
}

// --- Input keys ---------------------------------------------------------------------------------------

bool CTalkManager::_KeyPressed(int key) { return m_pKeys != nullptr && m_pKeys->IsPressed(key); }
bool CTalkManager::_KeyDown(int key) { return m_pKeys != nullptr && m_pKeys->IsDown(key); }
int CTalkManager::_Wheel() { return m_pMouse != nullptr ? m_pMouse->GetWheel() : 0; }

// --- The frame ----------------------------------------------------------------------------------------

void CTalkManager::Update() {
  m_pMessages->Update();

  // The voice list: the next voice when the one before has ended.
  if (m_bVoiceListRunning && !m_pVoiceListPlayer->IsPlay()) {
    // With three names the position goes 0, 1, 2 and then 3, which equals the size and ends the
    // list.
    ++m_VoiceListPosition;
    if (m_VoiceListPosition < m_VoiceList.size()) {
      _PlayVoiceListEntry();
    } else {
      m_bVoiceListRunning = false;
    }
  }

  // Speeds from 51 to 99 add text steps on top of the one interval per character set in
  // OnUpdateConfig: 80 gives (80 - 50) / 5 = 6 more steps a frame, while 51 to 54 give none.
  const int speed = m_pConfig->GetSetting(kMessageSpeedSetting);
  if (speed > 50 && speed < 100)
    for (int n = 0; n < (speed - 50) / 5; ++n) m_pMessages->StepText();

  // An open backlog freezes the pictures and choices, while the messages above have already been
  // updated.
  const bool logOpen = m_pMessages->IsLogOpen();
  if (!logOpen) {
    m_pLayers->Update();
    m_pChoices->Update();
  }

  // The wait counts down, unless the player reads the backlog with the window hidden; skipping, or waits
  // switched off for a wait that is not fixed, ends it.
  if (!(logOpen && !m_bWindowShown)) {
    // Skipping ends fixed and held waits too, while the setting alone spares a fixed one. The
    // slash flag is not cleared here; it follows its layer below.
    if (IsSkipping() || (m_pConfig->GetSetting(kWaitsOnSetting) == 0 && !m_Data.m_bWaitFixed)) {
      m_Data.m_WaitFrames = 0;
      m_Data.m_bWaitFixed = false;
      m_Data.m_bWaitHold = false;
    }
    // The count comes before the command check, so a wait of 3 reads 2, 1, 0 over three updates
    // and commands can run again in the update that reaches 0.
    if (m_Data.m_WaitFrames > 0) --m_Data.m_WaitFrames;
    // The slash wait lasts as long as its slash: once the slash has ended or is gone, the waits after it
    // count again, in this script and in the next one this manager plays.
    if (m_Data.m_bZangekiWait && !_IsSlashRunning()) m_Data.m_bZangekiWait = false;
  }

  // The script moves on only when nothing is left for the player to read or wait for. Once
  // HandleInput has had the text hidden and it is no longer visible, this check passes.
  if (!logOpen && m_bWindowShown && !IsWaiting() && !m_pMessages->IsTextVisible()) {
    CScriptReadChecker& read = m_pConfig->GetReadChecker();
    int id = 0;
    // A false result marks the end of the script. For a named script the end is recorded
    // separately, because IsSkipping asks for it when no command follows the current one.
    if (!m_pControl->Execute(id)) {
      m_bScriptEnd = true;
      if (!m_Data.m_ScriptName.empty()) {
        read.SetEndRead(m_Data.m_ScriptName, true);
        read.SetRead(m_Data.m_ScriptName, m_pControl->GetCurrentId(), true);
      }
    }
    // The position is kept after the commands have run, so a saved state names the command
    // reached, and that command then counts as read.
    m_Data.m_CommandId = m_pControl->GetCurrentId();
    if (!m_Data.m_ScriptName.empty()) read.SetRead(m_Data.m_ScriptName, m_Data.m_CommandId, true);
  }

  // The lock holds through the whole update, where it also makes IsSkipping false, and is released
  // for the input that follows.
  m_bInputLock = false;
}

// Hiding the window also hides the choices, leaving the pictures alone on the screen.
void CTalkManager::Draw() {
  m_pLayers->Draw();
  if (m_bWindowShown) {
    m_pChoices->Draw();
    m_pMessages->Draw();
  }
}

// After a device reset the layers, the choice buttons and the message window rebuild what they keep on
// the device.
void CTalkManager::Restore() {
  m_pLayers->Restore();
  m_pChoices->Restore();
  m_pMessages->Restore();
}

// The save thumbnail shows every layer in its small form.
void CTalkManager::DrawCapture() {
  m_pLayers->DrawSmallAll();
  // Unlike Draw, this does not ask whether the player has hidden the window.
  m_pChoices->Draw();
  m_pMessages->Draw();
}

// Returns false only when a click or right click is left that no stage used; a call without either
// returns true. The order of the stages decides who gets a click: choices, window buttons, the
// hidden window, a wait, then the message.
bool CTalkManager::HandleInput(int x, int y, bool click, bool rightClick) {
  // Each stage that takes the input leaves no input for the stages after it.
  auto take = [&] {
    // The position goes too, so later stages see the mouse at (-1, -1) instead of over something
    // of theirs.
    x = y = -1;
    click = rightClick = false;
  };
  const bool logOpen = m_pMessages->IsLogOpen();

  // 1. Choices; a right click while skipping only ends skip mode.
  if (!m_bWindowShown || logOpen) {
    // The choices are still called, but with no position and no click, so nothing can be picked
    // while they are hidden or covered by the backlog.
    m_pChoices->InputToChoices(-1, -1, false);
  } else if (m_Data.m_bSkip && rightClick) {
    m_Data.m_bSkip = false;
    take();
  } else if (m_pChoices->InputToChoices(x, y, click)) {
    take();
  }

  // 2. The window's buttons.
  if (m_bWindowShown ? m_pMessages->InputToWindow(x, y, click) : m_pMessages->InputToWindow(-1, -1, false)) take();

  // 3. A hidden window comes back with any click; the right click may hide it (and goes on).
  if (!m_bWindowShown) {
    if (click || rightClick) {
      // The click that brings the window back is used up here, so it does not also advance the
      // text.
      m_bWindowShown = true;
      take();
    }
  } else if (!logOpen && m_pConfig->GetSetting(kRightClickSetting) == kRightClickHides && rightClick) {
    UserHideMsgWindow(false);
  }

  // 4. A wait that a click ends, while it runs: once it has run out by itself its flags are left over, and
  // the click belongs to what comes after it.
  const bool waitRuns = m_Data.m_WaitFrames > 0 || m_Data.m_bWaitHold;
  // The wait's own flags say which button ends it. A hold has no frame count, so it counts as
  // running even with 0 frames left.
  if (!(logOpen && !m_bWindowShown) && waitRuns &&
      ((m_Data.m_bWaitClickEnds && click) || (m_Data.m_bWaitRightClickEnds && rightClick))) {
    m_Data.m_WaitFrames = 0;
    m_Data.m_bWaitFixed = m_Data.m_bWaitHold = m_Data.m_bWaitClickEnds = m_Data.m_bWaitRightClickEnds = false;
    take();
  }

  // 5. The message: backlog, then advance.
  const bool leftOver = click || rightClick;
  // A click that the window buttons did not take closes the backlog and goes no further, so the
  // message behind it stays.
  if (m_pMessages->IsLogOpen() && (click || rightClick)) {
    m_pMessages->CloseLog();
    return true;
  }
  const int wheel = _Wheel();
  // Keys and wheel move the backlog only while the window is fully in place. A negative wheel
  // value means older and a positive one newer.
  if (m_pMessages->IsWindowVisible() && !m_pMessages->IsWindowAppearing() && !m_pMessages->IsWindowHiding() &&
      m_bWindowShown && !m_bInputLock) {
    const bool older = _KeyPressed(kKeyOlder) || wheel < 0;
    const bool newer = _KeyPressed(kKeyNewer) || wheel > 0;
    // Opening returns at once, so a single notch does not open the backlog and step back in it as
    // well.
    if (!m_pMessages->IsLogOpen() && older) {
      m_pMessages->OpenLog();
      return true;
    }
    if (m_pMessages->IsLogOpen() && newer) {
      m_pMessages->LogNewer();
      return true;
    }
    if (m_pMessages->IsLogOpen() && older) {
      m_pMessages->LogOlder();
      return true;
    }
  }
  if (m_pMessages->IsLogOpen() || !m_bWindowShown) return !leftOver;

  // Skipping counts as a request to advance in every call, so a text is finished in one call and
  // hidden in a later one.
  bool advance = click || (wheel > 0 && !m_bInputLock) || (_KeyPressed(kKeyNewer) && !m_bInputLock) || IsSkipping();
  if (m_pMessages->IsWindowMoving()) advance = false;
  if (!m_pMessages->IsTextVisible() || m_pMessages->IsTextHiding()) return !leftOver;
  // While the text is still appearing, the first request only completes it; hiding it takes
  // another.
  if (m_pMessages->IsTextAppearing()) {
    if (!advance) return !leftOver;
    m_pMessages->ShowWindowAndTextNow();
    return true;
  }
  // The countdown is reached only when the text is fully shown, so the time it took to appear does
  // not shorten the time to read it.
  if (!m_bInputLock && m_AutoCountdown > 0) --m_AutoCountdown;
  if (advance || IsAutoReady()) {
    // Hiding the text is what frees the script: Update runs the next commands once the text is no
    // longer visible.
    m_pMessages->HideText();
    m_pMessages->StopVoice();
    return true;
  }
  return !leftOver;
}

// Skipping comes from the skip flag, the held skip key, or the held cancel key when right click is
// set to skip. With the skip mode setting at 1 these count only while the text ahead has been
// read, so skipping stops by itself at unread text.
bool CTalkManager::IsSkipping() {
  if (m_bInputLock) return false;
  if (m_pConfig->GetSetting(kSkipModeSetting) == 1) {
    const std::string name = m_pControl->GetScriptName();
    // A script without a name has no read record to ask, so in this mode it is not skipped.
    if (name.empty()) return false;
    const uint32_t next = m_pControl->GetNextId(m_pControl->GetCurrentId());
    CScriptReadChecker& read = m_pConfig->GetReadChecker();
    // A next id of 0 means the current command is the last, and the record of the script's end
    // decides instead.
    if (!(next != 0 ? read.IsRead(name, next) : read.IsEndRead(name))) return false;
  }
  return m_Data.m_bSkip || _KeyDown(kKeySkip) ||
         (m_pConfig->GetSetting(kRightClickSetting) == kRightClickSkips && _KeyDown(kKeyCancel));
}

// A fixed wait keeps its frames; others are scaled by (200 - setting) / 100. With 60 frames, a
// setting of 50 gives 90, 100 gives 60 and 150 gives 30. The limit is applied while the value is
// still a double, because converting one outside the int range is undefined.
void CTalkManager::SetWait(int frames, bool fixed, bool hold, bool clickEnds, bool rightClickEnds) {
  m_Data.m_WaitFrames =
      fixed ? frames
            : static_cast<int>(std::clamp(frames * (200 - m_pConfig->GetSetting(kWaitSpeedSetting)) / 100.0,
                                          static_cast<double>(INT32_MIN), static_cast<double>(INT32_MAX)));
  m_Data.m_bWaitFixed = fixed;
  m_Data.m_bWaitHold = hold;
  m_Data.m_bWaitClickEnds = clickEnds;
  m_Data.m_bWaitRightClickEnds = rightClickEnds;
}

// A layer that is missing counts as not running, so deleting the slash layer also ends a wait on
// it.
bool CTalkManager::_IsSlashRunning() const {
  return m_pLayers->HasLayer(kSlashLayer) && !m_pLayers->IsLayerEnded(kSlashLayer);
}

// While the slash wait is set it alone decides, and the frame count and hold are not looked at.
bool CTalkManager::IsWaiting() {
  if (m_Data.m_bZangekiWait) return _IsSlashRunning();
  return m_Data.m_WaitFrames > 0 || m_Data.m_bWaitHold;
}

// The time grows with the length of the text in bytes, not characters: speed 50 and 64 bytes give
// 50 * 64 / 16 + 25 = 225 frames. Speed 100 gives 0, and a negative result is raised to 0.
void CTalkManager::StartAutoCountdown(const std::string& text) {
  const int speed = m_pConfig->GetSetting(kAutoSpeedSetting);
  const int64_t frames = speed == 100 ? 0 : static_cast<int64_t>(100 - speed) * static_cast<int64_t>(text.size()) / 16 + 25;
  m_AutoCountdown = static_cast<int>(std::clamp<int64_t>(frames, 0, INT32_MAX));
}

// Auto mode moves on when the countdown has reached 0, the text is fully shown and no audible
// voice is pending. HandleInput counts down just before asking.
bool CTalkManager::IsAutoReady() {
  if (m_bInputLock || !IsAutoMode() || m_AutoCountdown != 0) return false;
  if (!m_pMessages->IsTextVisible() || m_pMessages->IsTextAppearing()) return false;
  // A voice that would not be heard does not hold auto mode back.
  return !m_pMessages->IsVoicePending() || m_pConfig->GetSetting(kVoiceVolumeSetting) == 0 ||
         VoiceTypeVolume(*m_pConfig, m_pMessages->GetVoiceType()) == 0;
}

// Turns the speed setting into a character interval and a fade. Speed 30 gives interval (50 - 30)
// / 5 + 1 = 5 with a 10 frame fade, and 80 gives interval 1 with a 15 frame fade. From 100 up both
// are 0. The extra steps for 51 to 99 come from Update.
void CTalkManager::OnUpdateConfig(CConfigData&) {
  const int speed = m_pConfig->GetSetting(kMessageSpeedSetting);
  if (speed >= 100) {
    m_pMessages->SetCharInterval(0);
    m_pMessages->SetAppearMotion(0, 0);
  } else if (speed > 50) {
    m_pMessages->SetCharInterval(1);
    m_pMessages->SetAppearMotion(kFadeMotion, ((speed - 50) / 5 * 5) / 2);
  } else {
    m_pMessages->SetCharInterval((50 - speed) / 5 + 1);
    m_pMessages->SetAppearMotion(kFadeMotion, 10);
  }
}

// --- Script and state ---------------------------------------------------------------------------------

bool CTalkManager::PlayScript(const std::string& name) { return PlayScriptAt(name, CScriptCommandControl::kStartId); }

bool CTalkManager::PlayScriptAt(const std::string& name, uint32_t id) {
  Base::Auxiliary::DebugModePrint("スクリプト再生 : %s", name.c_str());
  // The script the look-ahead has already walked into: the pictures and sounds queued for its opening
  // are its own and stay.
  const bool followed = id == CScriptCommandControl::kStartId && !name.empty() && name == m_FollowingName &&
                        m_Following.GetScriptName() == name;
  // Starting at a saved position, or in a script other than the one read ahead, drops the queued
  // requests as well as the file pool.
  _ClearQueues(followed);
  m_bScriptEnd = false;
  // Name and position are stored before the load, so they stand even when the script cannot be
  // read.
  m_Data.m_ScriptName = name;
  m_Data.m_CommandId = id;
  CScriptToolHelper::GetInstance().NotifyScript(name);
  if (followed) {
    m_pControl->SwapScript(m_Following);  // read once, by the look-ahead
    // After the swap m_Following holds the script that was playing; clearing the name empties it
    // and makes the next look-ahead read afresh.
    SetFollowingScript(std::string());
  } else if (!m_pControl->Load(name)) {
    Base::Auxiliary::DebugModePrint("スクリプト再生失敗 : %s", name.c_str());
    return false;
  }
  // Set for both ways in, the swapped script and the freshly loaded one; a failed load has already
  // returned.
  m_pControl->SetPosition(id);
  return true;
}

// Naming the same script again keeps the copy already read, and also the mark of a failed attempt.
// Another name, or an empty one, discards both.
void CTalkManager::SetFollowingScript(const std::string& name) {
  if (name == m_FollowingName) return;
  m_FollowingName = name;
  m_Following.ClearAll();
  m_bFollowingRead = false;
}

const CScriptCommandControl* CTalkManager::GetFollowingScript() {
  if (m_FollowingName.empty()) return nullptr;
  if (!m_bFollowingRead) {
    // Read once: a script that is missing or damaged is not tried again at every look-ahead.
    m_bFollowingRead = true;
    m_Following.Load(m_FollowingName);
  }
  // A failed load is recognised by the missing script name, so later calls return null without
  // touching the file again.
  return m_Following.GetScriptName().empty() ? nullptr : &m_Following;
}

void CTalkManager::ReadOpeningAhead(const std::string& name) {
  // The name has to be set first, because GetFollowingScript loads whatever m_FollowingName says.
  SetFollowingScript(name);
  PreloadFollowingOpening(*this);
}

void CTalkManager::Reset(const std::string& next) {
  // The script about to start from its beginning, when the look-ahead has already walked into it: the
  // requests for its opening, and the copy read, stay for its start.
  const bool keep = !next.empty() && next == m_FollowingName;
  // Both modes are read before the state is cleared and switched on again at the end, so a reset
  // does not stop skipping or auto play.
  const bool skip = IsSkipMode();
  const bool autoMode = IsAutoMode();
  m_Data.Clear();
  m_pControl->ClearAll();
  if (!keep) SetFollowingScript(std::string());
  _ClearQueues(keep);
  // When the next script has been read ahead, only the layers and channels in use are let go.
  // Otherwise the full release is used for both, matching what _ClearQueues does with the
  // requests.
  if (keep)
    m_pLayers->ReleaseLayers();
  else
    m_pLayers->ReleaseAll();
  m_pMessages->Reset();
  if (keep)
    m_pSounds->CloseChannels();
  else
    m_pSounds->CloseAll();
  // Every channel is closed, so a fade-out of all the sounds before the reset (a new game or a load fades the
  // old story out first) has nothing left to keep silent: the story that starts next is heard.
  m_pSounds->RestoreAllVolume(0);
  m_Data.Clear();
  m_bScriptEnd = false;
  if (skip) SetSkipMode(true);
  if (autoMode) SetAutoMode(true);
  _PutBaseLayer();
  // As in the constructor, the black base layer is committed at once, without a visible
  // transition.
  UpdateCg(0, 0);
  EndUpdateCg();
  m_pChoices->Hide();
  _ClearQueues(keep);
  // The cleared state is in force before the next frame.
  m_pLayers->Update();
  for (int n = 0; n < 3; ++n) m_pMessages->Update();
}

// Collects the managers' states into m_Data and returns it. The backlog index is written only
// while the backlog is open; Restore reads it under the same condition, so an older value left
// there does no harm.
TalkManagerData CTalkManager::GetState() {
  m_Data.m_CgImage = m_pLayers->GetData();
  m_Data.m_Message = m_pMessages->GetState();
  m_Data.m_Sound = m_pSounds->GetState();
  m_Data.m_Selection = m_pChoices->GetState();
  if (m_pMessages->IsLogOpen()) {
    m_Data.m_Value[kLogOpen] = 1;
    m_Data.m_Value[kLogIndex] = m_pMessages->GetLogIndex();
  } else {
    m_Data.m_Value[kLogOpen] = 0;
  }
  return m_Data;
}

// Starts from a clean reset, then sets the script position before the layers, messages, sounds and
// choices take their saved states. The modes follow, and the backlog is opened last because it
// needs the restored messages.
void CTalkManager::Restore(const TalkManagerData& data) {
  Reset();
  if (!data.m_ScriptName.empty()) {
    // The name comes from saved data, so it is checked before it is used as a path. A refused name
    // leaves no script loaded, but the rest of the state is still restored.
    if (IsGameDataPath(data.m_ScriptName)) {
      PlayScriptAt(data.m_ScriptName, data.m_CommandId);
    } else {
      Base::Auxiliary::DebugPrint("saved script name outside the game's data refused: %s", data.m_ScriptName.c_str());
    }
  }
  m_pLayers->RestoreLayers(data.m_CgImage);
  m_pMessages->Restore(data.m_Message);
  m_pSounds->Restore(data.m_Sound);
  m_pChoices->Restore(data.m_Selection);
  SetSkipMode(data.m_bSkip);
  SetAutoMode(data.m_Value[kAutoMode] != 0);
  // The text speed comes from the present settings, applied once the message state is back.
  OnUpdateConfig(*m_pConfig);
  if (data.m_Value[kLogOpen] != 0) m_pMessages->OpenLogAt(data.m_Value[kLogIndex]);
}

// --- Message window, backlog and voice ----------------------------------------------------------------

void CTalkManager::ShowMsgWindow() {
  // Skipping, or effects switched off, replaces the window's motion with an immediate change;
  // HideMsgWindow follows the same rule.
  if (IsSkipping() || m_pConfig->GetSetting(kEffectsSetting) == 0) {
    m_pMessages->ShowWindowNow();
  } else {
    m_pMessages->ShowWindow();
  }
  m_bWindowShown = true;
}

void CTalkManager::HideMsgWindow() {
  // The backlog is closed first, as an open one would keep Update from running further commands.
  m_pMessages->CloseLog();
  if (IsSkipping() || m_pConfig->GetSetting(kEffectsSetting) == 0) {
    m_pMessages->HideWindowNow();
  } else {
    m_pMessages->HideText();
    m_pMessages->HideWindow();
  }
}

void CTalkManager::SetMessage(const MSG_INFO& message) {
  m_pMessages->AddMessage(message);
  // The countdown is set from the new text at once, but HandleInput does not lower it before the
  // text has fully appeared.
  StartAutoCountdown(message.m_Text);
}

void CTalkManager::AddLog(const MSG_INFO& message) { m_pMessages->AddLog(message); }

void CTalkManager::ShowMsgWindowWithText() {
  if (!IsSkipping() && m_pConfig->GetSetting(kEffectsSetting) != 0) {
    m_pMessages->ShowWindowAndText();
  } else {
    // Puts the window in place first, so that the call after it has only the text left to bring
    // in.
    m_pMessages->ShowWindowNow();
    m_pMessages->ShowWindowAndText();
  }
  m_bWindowShown = true;
}

void CTalkManager::ShowTextNow() {
  m_pMessages->ShowWindowAndTextNow();
  m_bWindowShown = true;
}

// With keep the window is shown again whatever its state. Without it the window is hidden only if
// it is visible and done appearing; Update then runs no commands until a click brings it back.
void CTalkManager::UserHideMsgWindow(bool keep) {
  m_bWindowShown = true;
  if (!keep && m_pMessages->IsWindowVisible() && !m_pMessages->IsWindowAppearing()) m_bWindowShown = false;
}

bool CTalkManager::IsMsgWindowVisible() { return m_pMessages->IsWindowVisible(); }
void CTalkManager::SetPhaseWindow(const std::string& name, int x, int y) { m_pMessages->SetPhaseWindow(name, x, y); }
std::string CTalkManager::GetPhaseWindowName() { return m_pMessages->GetPhaseWindowName(); }
void CTalkManager::LogForward() { m_pMessages->LogNewer(); }
void CTalkManager::LogBack() { m_pMessages->LogOlder(); }

void CTalkManager::ReplayVoice() {
  if (!m_pMessages->IsLogOpen()) {
    m_pMessages->ReplayVoice();
    return;
  }
  // This test comes before the entry is dereferenced, as the backlog may have no voice to play at
  // its position.
  if (!m_pMessages->CanReplayLogVoice()) return;
  const MSG_INFO& entry = *m_pMessages->GetLogEntry(m_pMessages->GetLogIndex());
  // Combines the line's own volume, the voice setting and the volume of the voice type, each in
  // percent, and scales to 0 to 1000: 80, 50 and 100 give 80 * 50 / 100 = 40, then 40, then 400.
  // Each division drops its remainder.
  const int64_t level = static_cast<int64_t>(entry.m_Volume) * m_pConfig->GetSetting(kVoiceVolumeSetting) / 100 *
                        VoiceTypeVolume(*m_pConfig, entry.m_VoiceType) / 100 * 10;
  Base::Sound::CSoundEx& voice = m_pMessages->GetLogVoice();
  if (!voice.Open(entry.m_Voice.c_str())) return;
  voice.SetVolumeLevel(ClampLevel(level, 0, 1000));
  // Pan is scaled by ten as well, so -100 to 100 becomes -1000 to 1000 and anything beyond is cut
  // off.
  voice.SetPanLevel(ClampLevel(static_cast<int64_t>(entry.m_Pan) * 10, -1000, 1000));
  voice.Play(false, 0.0);
}

// The current message and the backlog have separate players, so both have to be stopped.
void CTalkManager::StopVoice() {
  m_pMessages->StopVoice();
  m_pMessages->GetLogVoice().Stop();
}

bool CTalkManager::CanReplayVoice() {
  if (m_pMessages->IsLogOpen()) return m_pMessages->CanReplayLogVoice();
  return m_pMessages->HasPlayableVoice(m_pMessages->GetState().m_Message);
}

bool CTalkManager::IsMsgButtonEnter(int id) { return m_pMessages->IsButtonEnter(id); }
bool CTalkManager::IsMsgButtonOn(int id) { return m_pMessages->IsButtonPushDown(id); }
bool CTalkManager::IsMsgButtonOff(int id) { return m_pMessages->IsButtonPushUp(id); }
void CTalkManager::ResetMsgButton(int id) { m_pMessages->ResetButton(id); }
void CTalkManager::DisableMsgButton(int id) { m_pMessages->DisableButton(id); }

// Compares each button with the state it should show and touches it only on a difference, so
// calling this every frame does not keep resetting buttons.
void CTalkManager::UpdateMsgButtons() {
  auto pushedWhile = [&](int id, bool on) {
    const bool pushed = m_pMessages->IsButtonPushed(id);
    if (!pushed && on) m_pMessages->PushButtonDown(id);
    if (pushed && !on) m_pMessages->ResetButton(id);
  };
  auto enabledWhile = [&](int id, bool on) {
    const bool disabled = m_pMessages->IsButtonDisabled(id);
    if (disabled && on) m_pMessages->ResetButton(id);
    if (!disabled && !on) m_pMessages->DisableButton(id);
  };
  pushedWhile(kSkipButton, IsSkipMode());
  pushedWhile(kAutoButton, IsAutoMode());
  // Going back needs an older entry, while going forward makes sense only with the backlog open.
  enabledWhile(kBackTextButton, m_pMessages->HasOlderLog());
  enabledWhile(kNextTextButton, m_pMessages->IsLogOpen());
  enabledWhile(kVoiceButton, CanReplayVoice());
}

// --- Picture layers -----------------------------------------------------------------------------------

bool CTalkManager::_Load(int kind, int id, bool now, const GraphicsData& args) {
  return m_pLayers->Load(kind, id, now, args);
}

// Used for the slash and the second animation kind. Before a pending load, a transition still
// running is brought to its end; the lock spans both steps, so no other holder of it can come
// between them.
bool CTalkManager::_LoadOwn(int kind, int id, bool now, const GraphicsData& args) {
  CCriticalLock lock(&m_pLayers->GetLock());
  if (!now && m_pLayers->IsTransition()) m_pLayers->EndTransition();
  return m_pLayers->Load(kind, id, now, args);
}

bool CTalkManager::LoadImage(int id, bool now, const std::string& name) {
  GraphicsData args;
  args.m_FileName = name;
  return _Load(Kind::kImage, id, now, args);
}

bool CTalkManager::LoadAnime(int id, bool now, const std::string& name, int frames, int step, bool blend) {
  GraphicsData args;
  args.m_FileName = name;
  args.m_AnimeFrameCount = frames;
  args.m_AnimeStep = step;
  args.m_bAnimeBlend = blend;
  return _Load(Kind::kAnime, id, now, args);
}

bool CTalkManager::LoadAnime2(int id, bool now, const std::string& name, int speed, bool loop) {
  GraphicsData args;
  args.m_FileName = name;
  // This kind has no fields of its own: the speed travels in the step and the loop flag in the
  // blend flag. PreloadLayer fills them the same way and has to change along with this.
  args.m_AnimeStep = speed;
  args.m_bAnimeBlend = loop;
  return _LoadOwn(Kind::kAnime2, id, now, args);
}

bool CTalkManager::LoadColor(int id, bool now, int width, int height, uint32_t color) {
  GraphicsData args;
  args.m_Size = {width, height};
  args.m_Color = color;
  return _Load(Kind::kColor, id, now, args);
}

bool CTalkManager::LoadNoise(int id, bool now, int width, int height) {
  GraphicsData args;
  args.m_Size = {width, height};
  return _Load(Kind::kNoise, id, now, args);
}

bool CTalkManager::LoadNoiseEx(int id, bool now, const std::string& name, int width, int height) {
  GraphicsData args;
  args.m_FileName = name;
  args.m_Size = {width, height};
  return _Load(Kind::kNoiseEx, id, now, args);
}

bool CTalkManager::LoadScrollX(int id, bool now, const std::string& name, float speed) {
  GraphicsData args;
  args.m_FileName = name;
  args.m_ScrollSpeedX = speed;
  return _Load(Kind::kScrollX, id, now, args);
}

bool CTalkManager::LoadScrollY(int id, bool now, const std::string& name, float speed) {
  GraphicsData args;
  args.m_FileName = name;
  args.m_ScrollSpeedY = speed;
  return _Load(Kind::kScrollY, id, now, args);
}

// The weather layers take a fourth value that is not kept with them.
bool CTalkManager::LoadSand(int id, bool now, int a, int b, int c, int) {
  GraphicsData args;
  args.m_SandParam = {a, b, c};
  return _Load(Kind::kSand, id, now, args);
}

bool CTalkManager::LoadRain(int id, bool now, int a, int b, int c, int) {
  GraphicsData args;
  args.m_RainParam = {a, b, c};
  return _Load(Kind::kRain, id, now, args);
}

bool CTalkManager::LoadRainEx(int id, bool now, int a, int b, int c, int d, int e, int) {
  GraphicsData args;
  args.m_RainExParam = {a, b, c, d, e};
  return _Load(Kind::kRainEx, id, now, args);
}

bool CTalkManager::LoadAura(int id, bool now, const std::string& name, int value) {
  GraphicsData args;
  args.m_FileName = name;
  args.m_AuraParam = value;
  return _Load(Kind::kAura, id, now, args);
}

bool CTalkManager::LoadZangeki(int id, bool now, int a, int b, int c) {
  GraphicsData args;
  args.m_ZangekiParam = {a, b, c};
  return _LoadOwn(Kind::kZangeki, id, now, args);
}

bool CTalkManager::LoadMovie(int id, bool now, const std::string& name) {
  GraphicsData args;
  args.m_FileName = name;
  return _Load(Kind::kMovie, id, now, args);
}

bool CTalkManager::LoadText(int id, bool now, const std::string& text, uint32_t color, uint32_t color2, int param0,
                            int param1, int width, int height) {
  GraphicsData args;
  // The text itself travels in the file name field.
  args.m_FileName = text;
  args.m_Color = color;
  args.m_Color2 = color2;
  args.m_TextParam0 = param0;
  args.m_TextParam1 = param1;
  args.m_Size = {width, height};
  return _Load(Kind::kText, id, now, args);
}

bool CTalkManager::LoadParticle1(int id, bool now, int type, const ParticleInitializeInfo& info) {
  GraphicsData args;
  args.m_ParticleType = type;
  args.m_ParticleInfo = info;
  return _Load(Kind::kParticle1, id, now, args);
}

void CTalkManager::DeleteLayer(int id, bool now) { m_pLayers->DeleteLayer(id, now); }

void CTalkManager::ClearLayers(bool now) {
  // Removing every layer takes the black base with it, so it is queued again right after.
  m_pLayers->RemoveAllLayers(now);
  _PutBaseLayer();
}

void CTalkManager::SetPos(int id, int x, int y) { m_pLayers->SetPos(id, x, y); }
void CTalkManager::SetScale(int id, float sx, float sy, int cx, int cy) { m_pLayers->SetScale(id, sx, sy, cx, cy); }
void CTalkManager::SetRotate(int id, int angle, int cx, int cy) { m_pLayers->SetRotate(id, angle, cx, cy); }
void CTalkManager::SetMatrix(int id, const std::array<float, 16>& matrix) { m_pLayers->SetMatrix(id, matrix); }
void CTalkManager::SetBright(int id, int bright) { m_pLayers->SetBright(id, bright); }
void CTalkManager::SetBlur(int id, int blur) { m_pLayers->SetBlur(id, blur); }
void CTalkManager::SetBlendMode(int id, int mode) { m_pLayers->SetBlendMode(id, mode); }
IntPair CTalkManager::GetSize(int id) { return m_pLayers->GetSize(id); }
void CTalkManager::SetWave(int id, bool on) { m_pLayers->SetWave(id, on); }
void CTalkManager::SetWaveSpeed(int id, int value) { m_pLayers->SetWaveSpeed(id, value); }
void CTalkManager::SetWavePitch(int id, int value) { m_pLayers->SetWavePitch(id, value); }
void CTalkManager::SetWaveAmplitude(int id, int value) { m_pLayers->SetWaveAmplitude(id, value); }
void CTalkManager::SetInMotion(int id, int motion, int frames) { m_pLayers->SetInMotion(id, motion, frames); }
void CTalkManager::SetOutMotion(int id, int motion, int frames) { m_pLayers->SetOutMotion(id, motion, frames); }
void CTalkManager::ShowLayerNow(int id) { m_pLayers->ShowNow(id); }
void CTalkManager::HideLayerNow(int id) { m_pLayers->HideNow(id); }
void CTalkManager::ParseAnimationText(int id, const std::string& text) { m_pLayers->ParseAnimationText(id, text); }
void CTalkManager::StopAnimation(int id) { m_pLayers->StopAnimation(id); }
void CTalkManager::BeginMotionBlur(int strength) { m_pLayers->BeginMotionBlur(strength); }
void CTalkManager::EndMotionBlur(int frames) { m_pLayers->EndMotionBlur(frames); }
void CTalkManager::StopShake(bool atCycleEnd) { m_pLayers->StopShake(atCycleEnd); }
void CTalkManager::EndUpdateCg() { m_pLayers->EndTransition(); }

void CTalkManager::ShowLayer(int id) {
  if (m_pConfig->GetSetting(kEffectsSetting) != 0) {
    m_pLayers->ShowWithMotion(id);
  } else {
    m_pLayers->ShowNow(id);
  }
}

void CTalkManager::HideLayer(int id) {
  if (m_pConfig->GetSetting(kEffectsSetting) != 0) {
    m_pLayers->HideWithMotion(id);
  } else {
    m_pLayers->HideNow(id);
  }
}

void CTalkManager::StartAnimation(int id, bool loop) {
  m_pLayers->StartAnimation(id, loop);
  // Without effects an animation shows its end at once.
  if (m_pConfig->GetSetting(kEffectsSetting) == 0) m_pLayers->StopAnimation(id);
}

bool CTalkManager::StartShake(int type) {
  // A running shake is stopped even when the new one is then left out. Leaving it out still
  // returns true, so the script does not take it for a failure.
  m_pLayers->StopShake(false);
  // The short jolts are left out while skipping.
  if ((type == 4 || type == 5 || type == 6) && IsSkipping()) return true;
  return m_pLayers->StartShake(type);
}

bool CTalkManager::UpdateCg(int transition, int frames) {
  // The same scale as in SetWait: 40 frames become 60 at a setting of 50 and 20 at 150. There is
  // no fixed variant here, so each transition follows the setting.
  const double scale = (200 - m_pConfig->GetSetting(kWaitSpeedSetting)) / 100.0;
  const double scaled = std::clamp(scale * frames, static_cast<double>(INT32_MIN), static_cast<double>(INT32_MAX));
  return m_pLayers->UpdateCg(transition, static_cast<int>(scaled));
}

void CTalkManager::SetFlushColor(uint32_t color) { Base::Graphics::Graphics3D::SetTransFlushColor(color); }

// The rule of the rule fade is the transitions' own, shared by every transition 2 of the process: a rule that
// does not load leaves it empty, and the transition then cross-fades.
bool CTalkManager::LoadBitmapFadeRule(const std::string& name, int width, int height) {
  return Base::Graphics::Graphics3D::LoadBitmapFadeRule(name.c_str(), width, height);
}

void CTalkManager::ReleaseBitmapFadeRule() { Base::Graphics::Graphics3D::ReleaseBitmapFadeRule(); }

void CTalkManager::SetBitmapFadeSoftness(int softness) { Base::Graphics::Graphics3D::SetBitmapFadeSoftness(softness); }

// --- Sound channels -----------------------------------------------------------------------------------

bool CTalkManager::LoadSound(int group, int slot, const std::string& name) {
  // Marked as heard before the load, so the mark does not depend on the load succeeding.
  m_pConfig->SetSoundHeard(name);
  return m_pSounds->Load(group, slot, name);
}

bool CTalkManager::PlaySound(int group, int slot, int count, int fadeMs, double start) {
  return m_pSounds->Play(group, slot, count, fadeMs, start);
}

bool CTalkManager::StopSound(int group, int slot, int fadeMs) { return m_pSounds->Stop(group, slot, fadeMs); }

void CTalkManager::StopSoundGroup(int group, int fadeMs) {
  // The group is checked once here, before the loop, so a bad one is reported a single time and
  // not for each slot.
  if (group < 0 || group >= CTalkSoundManager::kGroups) {
    Base::Auxiliary::DebugPrint("sound group %d is out of range (stop refused)", group);
    return;
  }
  // Held over the whole loop, so another thread that takes this lock sees the group either before
  // or after the stop, not halfway through it.
  CCriticalLock lock(&m_pSounds->GetLock());
  for (int slot = 0; slot < CTalkSoundManager::kChannels; ++slot) StopSound(group, slot, fadeMs);
}

bool CTalkManager::SetSoundVolume(int group, int slot, int volume) { return m_pSounds->SetVolume(group, slot, volume); }
bool CTalkManager::SetSoundPan(int group, int slot, int pan) { return m_pSounds->SetPan(group, slot, pan); }
bool CTalkManager::FadeSoundVolume(int group, int slot, int volume, int ms) {
  return m_pSounds->FadeVolume(group, slot, volume, ms);
}
bool CTalkManager::FadeSoundPan(int group, int slot, int pan, int ms) { return m_pSounds->FadePan(group, slot, pan, ms); }
bool CTalkManager::IsSoundPlaying(int group, int slot) { return m_pSounds->IsPlaying(group, slot); }

void CTalkManager::StopAllSound() {
  CCriticalLock lock(&m_pSounds->GetLock());
  for (int group = 0; group < CTalkSoundManager::kGroups; ++group)
    for (int slot = 0; slot < CTalkSoundManager::kChannels; ++slot) m_pSounds->Stop(group, slot, 0);
  // Sounds requested ahead are dropped as well as the ones playing.
  m_pSounds->ClearPreload();
}

void CTalkManager::FadeOutAllSound(int ms) { m_pSounds->FadeOutAll(ms); }
void CTalkManager::RestoreAllSoundVolume(int ms) { m_pSounds->RestoreAllVolume(ms); }

void CTalkManager::SetVoiceList(const std::vector<std::string>& names) {
  // The old list is stopped before it is replaced, because the running position indexes into it.
  StopMultiVoice();
  // Only the first 20 names are kept: of 25, the last five are dropped.
  m_VoiceList.assign(names.begin(), names.begin() + static_cast<ptrdiff_t>(std::min<size_t>(names.size(), 20)));
}

void CTalkManager::PlayVoiceList() {
  m_VoiceListPosition = 0;
  // An empty list never counts as running, so neither this method nor Update reads an entry that
  // is not there.
  m_bVoiceListRunning = !m_VoiceList.empty();
  if (m_bVoiceListRunning) _PlayVoiceListEntry();
}

void CTalkManager::StopMultiVoice() {
  m_VoiceListPosition = 0;
  m_bVoiceListRunning = false;
  m_pVoiceListPlayer->Stop();
}

int CTalkManager::_VoiceListLevel(const std::string& name) const {
  // Works like the backlog voice but without a volume per line: a setting of 80 and a type volume
  // of 50 give 80 * 50 / 100 = 40, so the level is 400 of 1000.
  const int64_t level = static_cast<int64_t>(m_pConfig->GetSetting(kVoiceVolumeSetting)) *
                        VoiceTypeVolume(*m_pConfig, m_pConfig->GetVoiceType(name)) / 100 * 10;
  return ClampLevel(level, 0, 1000);
}

void CTalkManager::_PlayVoiceListEntry() {
  // The position has to be inside the list; both callers make sure of that before they call.
  const std::string& name = m_VoiceList[m_VoiceListPosition];
  m_pVoiceListPlayer->Open(name.c_str());
  m_pVoiceListPlayer->SetVolumeLevel(_VoiceListLevel(name));
  m_pVoiceListPlayer->SetPanLevel(0);
  m_pVoiceListPlayer->Play(false, 0.0);
}

// --- Look-ahead ---------------------------------------------------------------------------------------

void CTalkManager::PreloadLayer(const LayerPreload& r) {
  // Indexed by LayerPreload::Kind, so the entries must keep the order of that enum: kZangeki is 3
  // there and stands at index 3 here. A new kind needs an entry at the same place.
  static constexpr int kKinds[] = {Kind::kImage,   Kind::kAnime,   Kind::kNoise,  Kind::kZangeki,  Kind::kSand,
                                   Kind::kRain,    Kind::kRainEx,  Kind::kAura,   Kind::kScrollX,  Kind::kScrollY,
                                   Kind::kNoiseEx, Kind::kParticle1, Kind::kAnime2};
  GraphicsData args;
  const auto& v = r.m_Values;
  args.m_FileName = r.m_Name;
  args.m_Blur = r.m_Blur;
  // Fills the fields that the matching Load method fills, so the layer prepared ahead is described
  // like the one the command later asks for. A value moved in one place has to move in the other.
  switch (r.m_Kind) {
    case LayerPreload::kAnime:
      args.m_AnimeFrameCount = v[0];
      args.m_AnimeStep = v[1];
      args.m_bAnimeBlend = v[2] != 0;
      break;
    case LayerPreload::kAnime2:
      args.m_AnimeStep = v[0];
      args.m_bAnimeBlend = v[1] != 0;
      break;
    case LayerPreload::kNoise:
    case LayerPreload::kNoiseEx:
      args.m_Size = {v[0], v[1]};
      break;
    case LayerPreload::kZangeki:
      args.m_ZangekiParam = {v[0], v[1], v[2]};
      break;
    case LayerPreload::kSand:
      args.m_SandParam = {v[0], v[1], v[2]};
      break;
    case LayerPreload::kRain:
      args.m_RainParam = {v[0], v[1], v[2]};
      break;
    case LayerPreload::kRainEx:
      args.m_RainExParam = {v[0], v[1], v[2], v[3], v[4]};
      break;
    case LayerPreload::kAura:
      args.m_AuraParam = v[0];
      break;
    case LayerPreload::kScrollX:
      args.m_ScrollSpeedX = r.m_Speed;
      break;
    case LayerPreload::kScrollY:
      args.m_ScrollSpeedY = r.m_Speed;
      break;
    case LayerPreload::kParticle1:
      args.m_ParticleType = v[0];
      args.m_ParticleInfo = r.m_Particle;
      break;
    case LayerPreload::kImage:
      break;
  }
  m_pLayers->Preload(kKinds[r.m_Kind], args);
  // A slash also needs its sounds. They are opened by the sound manager and later collected
  // through the callback the constructor gave to the layers.
  if (r.m_Kind == LayerPreload::kZangeki)
    for (const std::string& file : ZangekiSounds(v[0], v[1], v[2])) m_pSounds->PreloadLayerSound(file);
}

void CTalkManager::PreloadSound(int group, int slot, const std::string& name) { m_pSounds->Preload(group, slot, name); }

void CTalkManager::PreloadFile(const std::string& name) {
  Base::File::CFilePool::GetInstance().PreloadFile(name.c_str());
}

}  // namespace VuskGameSDK4th::GameLibrary
