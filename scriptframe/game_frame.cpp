/*
 * Runs a game as a stack of scenes and keeps two stacks in step: the scene records in the game
 * data, which a save carries, and the scene control that runs the scenes. A script call reaches a
 * jump, call or return method, which changes the records first, then the current script file and
 * function, then the scene control, and last starts the transition. The scene control knows a
 * scene only by its kind number and has the inner factory make it; the factory asks the frame
 * which script to run. The same frame owns the config, the game data and the two talk managers
 * that scenes share, loads a save by rebuilding both stacks, and draws the save thumbnail.
 */
#include "scriptframe/game_frame.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>

#include "adventure/saved_path.h"
#include "adventure/script_tool_helper.h"
#include "base/auxiliary/debug_print.h"
#include "base/auxiliary/path_functions.h"
#include "base/auxiliary/string_functions.h"
#include "base/file/script_reader.h"
#include "graphics/graphics3d/d3d_device.h"
#include "graphics/graphics3d/d3d_pool_texture.h"
#include "graphics/graphics3d/d3d_surface.h"
#include "scriptframe/cg_view_inner_scene.h"
#include "scriptframe/cg_view_scene.h"
#include "scriptframe/execute_config_scene.h"
#include "scriptframe/execute_data_scene.h"
#include "scriptframe/execute_script_scene.h"
#include "scriptframe/execute_script_tool_scene.h"
#include "scriptframe/execute_talk_scene.h"
#include "scriptframe/play_view_scene.h"
#include "scriptframe/sound_view_scene.h"
#include "scriptframe/game_script.h"

namespace VuskGameSDK4th::GameFrameWithScript {

namespace g3d = Base::Graphics::Graphics3D;

// Pairs the names scripts use with scene kinds. The array size is written out, so an added row
// needs the 13 raised as well or the code does not compile.
const InnerSceneKindRecord InnerSceneKindTable[13] = {
    {kInnerScript, "Normal"},
    {kInnerTalk, "Talk"},
    {kInnerTalkPlayView, "Talk_PlayView"},
    {kInnerConfig, "Config"},
    {kInnerCgView, "CgView"},
    {kInnerPlayView, "PlayView"},
    {kInnerSoundView, "SoundView"},
    {kInnerSave, "Save"},
    {kInnerLoad, "Load"},
    {kInnerCgViewInner, "CgView_Inner"},
    {kInnerScriptTool, "ScriptTool"},
    {kInnerClearJumpInit, "Clear_JumpInitScene"},
    {kInnerClearJumpTitle, "Clear_JumpTitleScene"},
};

// The match is exact, case included. On a miss *kind is left untouched, so a caller must look at
// the result before using it.
bool FindInnerSceneKind(const std::string& name, int32_t* kind) {
  for (const InnerSceneKindRecord& r : InnerSceneKindTable)
    if (name == r.name) {
      *kind = r.kind;
      return true;
    }
  return false;
}

// An unknown transition name gives id 0 rather than an error, the same id that Start passes for
// its first scene.
int32_t FindTransitionId(const std::string& name) {
  int32_t id = 0;
  return g3d::FindTransId(name.c_str(), &id) ? id : 0;
}

// ---- the inner task factory ---------------------------------------------------------------------------

CGameFrameWithScript_InnerTaskFactory::~CGameFrameWithScript_InnerTaskFactory() {
  // The scene control gives every scene back before the factory goes; anything left is deleted here.
  for (GameBase::ITask* task : m_Tasks) delete task;
}

// The sign of the kind decides who makes the scene. Negative kinds are user scenes: UserKind turns
// them into the game's own number and the game's factory builds them. They are not entered in
// m_Tasks, which is how ReleaseTask later tells the two sorts apart.
GameBase::ITask* CGameFrameWithScript_InnerTaskFactory::CreateTask(int kind) {
  CGameFrameWithScript* frame = GetMediator();
  if (kind < 0) {
    GameBase::ITaskFactory* user = frame != nullptr ? frame->GetUserTaskFactory() : nullptr;
    GameBase::ITask* task = user != nullptr ? user->CreateTask(CGameFrameWithScript::UserKind(kind)) : nullptr;
    // No scene runs then, and the screen stays black: say why.
    if (user == nullptr)
      Base::Auxiliary::DebugPrint("User scene %d cannot be made: the game has no user-scene factory; the screen stays black\n",
                                  CGameFrameWithScript::UserKind(kind));
    else if (task == nullptr)
      Base::Auxiliary::DebugPrint("User scene %d cannot be made: the game's user-scene factory has no such scene; the "
                                  "screen stays black\n",
                                  CGameFrameWithScript::UserKind(kind));
    return task;
  }
  IExecuteScene* scene = nullptr;
  switch (kind) {
    case kInnerScript: {
      auto* script = new CExecuteScriptScene();
      // The scene control passes only a kind, so the file and function come from the frame's
      // current pair. Methods that jump, call or return must therefore set that pair before they
      // give the scene control its command.
      if (frame != nullptr) script->SetScript(frame->GetCurrentScript(), frame->GetCurrentFunction());
      scene = script;
      break;
    }
    case kInnerCgView:
      scene = new CExecuteCgViewScene();
      break;
    case kInnerPlayView:
      scene = new CExecutePlayViewScene();
      break;
    case kInnerSoundView:
      scene = new CExecuteSoundViewScene();
      break;
    case kInnerCgViewInner:
      scene = new CExecuteCgViewInnerScene();
      break;
    case kInnerTalk:
    case kInnerTalkPlayView:
      // One class serves both talk kinds: kInnerTalk passes false and kInnerTalkPlayView passes
      // true. The save and load kinds share CExecuteDataScene in the same way.
      scene = new CExecuteTalkScene(kind == kInnerTalkPlayView);
      break;
    case kInnerConfig:
      scene = new CExecuteConfigScene();
      break;
    case kInnerSave:
    case kInnerLoad:
      scene = new CExecuteDataScene(kind == kInnerLoad);
      break;
    case kInnerScriptTool:
      scene = new CExecuteScriptToolScene();
      break;
    case kInnerClearJumpInit:
      scene = new CExecuteClearAndJumpInitScene();
      break;
    case kInnerClearJumpTitle:
      scene = new CExecuteClearAndJumpTitleScene();
      break;
    default:
      // An unknown kind leaves no scene running.
      return nullptr;
  }
  // Every scene made here gets the frame as its mediator before it is handed out, and is recorded
  // so that ReleaseTask knows it must be deleted here.
  scene->SetMediator(frame);
  m_Tasks.push_back(scene);
  return scene;
}

// Being listed in m_Tasks decides ownership. A listed task is deleted here; any other is passed to
// the game's factory, or left alone when there is no frame or no such factory.
void CGameFrameWithScript_InnerTaskFactory::ReleaseTask(GameBase::ITask* task) {
  auto it = std::find(m_Tasks.begin(), m_Tasks.end(), task);
  if (it != m_Tasks.end()) {
    // The entry has to go along with the task, or the factory's destructor would delete the same
    // task a second time.
    m_Tasks.erase(it);
    delete task;
    return;
  }
  CGameFrameWithScript* frame = GetMediator();
  if (frame != nullptr && frame->GetUserTaskFactory() != nullptr) frame->GetUserTaskFactory()->ReleaseTask(task);
}

// ---- the clear-and-jump scenes ------------------------------------------------------------------------

void CExecuteClearAndJumpScene::Initialize() {
  // The talk sounds are told to fade as the scene opens, while the talk managers are reset only
  // when the count reaches kFrames.
  if (GetMediator() != nullptr) GetMediator()->StopTalkSounds();
}

void CExecuteClearAndJumpScene::Update() {
  CGameFrameWithScript* frame = GetMediator();
  // Counting on past 70 keeps the jump to exactly one update.
  if (m_Count < INT32_MAX) ++m_Count;
  if (m_Count != kFrames || frame == nullptr) return;
  if (frame->GetTalkManager() != nullptr) frame->GetTalkManager()->Reset();
  if (frame->GetPlayViewTalkManager() != nullptr) frame->GetPlayViewTalkManager()->Reset();
  // The clearing must come before the jump. JumpScript writes the record of the scene it starts,
  // and clearing the stack after it would drop that record and leave the two stacks out of step.
  frame->ClearSceneStack();
  frame->GetGameData().Reset();
  if (m_bTitle)
    frame->JumpScript(frame->GetTitleSceneScriptFilename(), frame->GetTitleSceneScriptFunction(), 1, 20);
  else
    frame->JumpScript(frame->GetEntryPointScriptFilename(), frame->GetEntryPointScriptFunction(), 1, 20);
}

// Fills the picture with opaque black, so nothing of the scene that was left shows while Update
// counts towards the jump.
void CExecuteClearAndJumpScene::Draw() {
  if (GetMediator() != nullptr && GetMediator()->GetDrawFrame() != nullptr)
    GetMediator()->GetDrawFrame()->Clear(0xFF000000);
}

// ---- the frame -----------------------------------------------------------------------------------------

CGameFrameWithScript::CGameFrameWithScript() : m_PhaseWinFilename(kPhaseWindows) {
  // m_PhaseWinFilename must already have its kPhaseWindows slots at this point, because the read
  // writes names by index and does not grow the list.
  _ReadInitFile();
  m_pInnerTaskFactory = std::make_unique<CGameFrameWithScript_InnerTaskFactory>();
  m_pInnerTaskFactory->SetMediator(this);
  m_pSceneControl = std::make_unique<GameBase::CSceneTaskControl>();
  m_pTransFactory = std::make_unique<g3d::CTrans3DFactory>();
  // The scene control gets plain pointers and the frame keeps ownership, so both factories have to
  // outlive it. The order of resets in the destructor follows from this.
  m_pSceneControl->SetTaskFactory(m_pInnerTaskFactory.get());
  m_pSceneControl->SetTransFactory(m_pTransFactory.get());
  m_ConfigData.Load();
}

// User scenes are given back through the game's own factory while the scene control goes down, so
// that factory must still exist when the frame is destroyed.
CGameFrameWithScript::~CGameFrameWithScript() {
  m_ConfigData.SaveAtExit();
  // The scenes finalize against the records, the pool and the talk managers, so they go first.
  m_pSceneControl.reset();
  m_pInnerTaskFactory.reset();
  m_pTransFactory.reset();
  m_pTalkManager.reset();
  m_pPlayViewTalkManager.reset();
}

// Sets only the keys it finds and clears nothing first. That suits the constructor, where the
// members still hold their defaults; ReadInitFile clears the old values itself before calling
// this.
void CGameFrameWithScript::_ReadInitFile() {
  Base::File::CScriptReader reader;
  // Without the file every key keeps its default; the start-up table has already refused to run without it
  // in the game, so this is only reached by frames made elsewhere.
  if (!reader.Open("cfg\\init.ini")) {
    Base::Auxiliary::DebugPrint("cfg\\init.ini cannot be read: the script frame keeps its defaults\n");
    return;
  }
  std::string tokens[2];
  // Every line is matched against every key and a later line wins; a phase-window section takes its lines
  // as picture names, never as keys.
  while (reader.ReadLine(2, tokens)) {
    const std::string& key = tokens[0];
    if (key == "EntryPointScriptFilename") {
      m_EntryPointScriptFile = tokens[1];
      // The init file names only a script file; the function to run in it is fixed as "scene", the
      // same name _SceneByName uses for script files.
      m_EntryPointFunction = "scene";
    } else if (key == "TitleSceneScriptFilename") {
      m_TitleSceneScriptFile = tokens[1];
      m_TitleSceneFunction = "scene";
    } else if (key == "SaveSmallImageSizeW") {
      m_SaveSmallImageSizeW = Base::Auxiliary::StringToInt(tokens[1]);
    } else if (key == "SaveSmallImageSizeH") {
      m_SaveSmallImageSizeH = Base::Auxiliary::StringToInt(tokens[1]);
    } else if (key == "PhaseWinPosX") {
      m_PhaseWinPosX = Base::Auxiliary::StringToInt(tokens[1]);
    } else if (key == "PhaseWinPosY") {
      m_PhaseWinPosY = Base::Auxiliary::StringToInt(tokens[1]);
    } else if (key == "#PhaseWinFilename") {
      // Lines past the 200 names the frame keeps are read and dropped.
      int index = 0;
      // Reads up to a "##" line or the end of the file. The line's position in the section is the
      // phase number, so the third line becomes the name for phase 2, and a second section would
      // start again at 0. The loop overwrites tokens[0], which key refers to, so nothing after it
      // may rely on key.
      while (reader.ReadLine(2, tokens) && tokens[0] != "##") {
        if (index < kPhaseWindows) m_PhaseWinFilename[static_cast<size_t>(index)] = tokens[0];
        ++index;
      }
    }
  }
}

// Reads the settings again while the game runs. The old values are cleared first, so a key that
// was taken out of the file ends up as 0 or empty instead of keeping its last value.
void CGameFrameWithScript::ReadInitFile() {
  // The old position has to be kept before the members are zeroed, since it is compared with the
  // new one after the read.
  const int shownX = m_PhaseWinPosX, shownY = m_PhaseWinPosY;
  m_EntryPointScriptFile.clear();
  m_EntryPointFunction.clear();
  m_TitleSceneScriptFile.clear();
  m_TitleSceneFunction.clear();
  m_SaveSmallImageSizeW = m_SaveSmallImageSizeH = 0;
  m_PhaseWinPosX = m_PhaseWinPosY = 0;
  // Empties the names but keeps the list at kPhaseWindows entries, the length that both the read
  // and GetPhaseWinFilename index into.
  m_PhaseWinFilename.assign(kPhaseWindows, std::string());
  _ReadInitFile();
  // The talk managers show the window at the place the frame last read; the picture is read again only when
  // it or its place changed.
  const bool moved = m_PhaseWinPosX != shownX || m_PhaseWinPosY != shownY;
  const std::string name = GetPhaseWinFilename(m_GameData.GetLocalSystemData(kPhaseIndex));
  for (GameLibrary::CTalkManager* talk : {m_pTalkManager.get(), m_pPlayViewTalkManager.get()})
    if (talk != nullptr && (moved || talk->GetPhaseWindowName() != name))
      talk->SetPhaseWindow(name, m_PhaseWinPosX, m_PhaseWinPosY);
}

// Accepts any number: with 200 names, 0 to 199 give a stored name, while -1 or 200 gives an empty
// one. Callers can pass a phase straight from the game data without checking it.
std::string CGameFrameWithScript::GetPhaseWinFilename(int i) const {
  return i >= 0 && i < kPhaseWindows ? m_PhaseWinFilename[static_cast<size_t>(i)] : std::string();
}

void CGameFrameWithScript::SetMouse(Base::Input::IMouse* mouse) {
  m_pMouse = mouse;
  _MakeTalkManagers();
}

void CGameFrameWithScript::SetVirtualKey(Base::Input::CVirtualKey* keys) {
  m_pVirtualKey = keys;
  _MakeTalkManagers();
}

// Both setters call this, so the mouse and the keys may arrive in either order and the managers
// are made at the second one. They are made once: a later SetMouse or SetVirtualKey changes the
// frame's pointer but not the one the managers were built with.
void CGameFrameWithScript::_MakeTalkManagers() {
  if (m_pMouse == nullptr || m_pVirtualKey == nullptr || m_pTalkManager != nullptr) return;
  m_pTalkManager =
      std::make_unique<GameLibrary::CTalkManager>(&m_ConfigData, &m_TexturePool, m_pVirtualKey, m_pMouse, false);
  m_pPlayViewTalkManager =
      std::make_unique<GameLibrary::CTalkManager>(&m_ConfigData, &m_TexturePool, m_pVirtualKey, m_pMouse, true);
  // New managers have not been given a phase window by the frame yet, so the one for the current
  // phase is set now.
  UpdatePhaseWindow();
}

// Only stores the pair; Start reads it, so this has to be called before Start.
void CGameFrameWithScript::SetStartScript(const std::string& file, const std::string& function) {
  m_StartScriptFile = file;
  m_StartFunction = function;
}

GameLibrary::CScriptToolHelper& CGameFrameWithScript::GetScriptToolHelper() const {
  return m_pScriptTool != nullptr ? *m_pScriptTool : GameLibrary::CScriptToolHelper::GetInstance();
}

// With a script tool attached the tool's scene opens and the start script is not run from here.
void CGameFrameWithScript::Start() {
  if (GetScriptToolHelper().IsAttached())
    JumpInnerScene(kInnerScriptTool, 0, 0);
  else
    JumpScript(m_StartScriptFile, m_StartFunction, 0, 0);
}

// Returns -1 when there is no window to ask, so callers test for bpp >= 0 before they compare or
// use the window.
int CGameFrameWithScript::_WindowBpp() const {
  if (m_pAppBase == nullptr || m_pAppBase->GetWindow() == nullptr) return -1;
  return m_pAppBase->GetWindow()->GetFullScreenBpp();
}

// After the scenes have run, setting 0 is made to follow the window. With the window at 32 and the
// setting at 0, the setting becomes 32; ApplyConfig then finds the two equal and only sends the
// notification. A scene that wants another mode must therefore change setting 0 and call
// ApplyConfig within the same update, or this check puts the window's value back.
void CGameFrameWithScript::Update() {
  m_pSceneControl->Update();
  const int bpp = _WindowBpp();
  if (bpp >= 0 && bpp != m_ConfigData.GetSetting(0)) {
    m_ConfigData.SetSetting(0, bpp);
    ApplyConfig();
  }
}

void CGameFrameWithScript::ApplyConfig() {
  const int bpp = _WindowBpp();
  // Works the other way round from Update: here the window follows setting 0. A bpp of 0 or more
  // also proves that m_pAppBase and its window exist, so the call needs no null checks of its own.
  if (bpp >= 0 && bpp != m_ConfigData.GetSetting(0)) m_pAppBase->GetWindow()->SetFullScreen(m_ConfigData.GetSetting(0));
  m_ConfigData.NotifyUpdate();
}

// Scales setting 9 from 0 to 100 up to a level of 0 to 500: 80 gives 80 * 500 / 100 = 400.
// Multiplying before dividing keeps the steps that whole-number division would lose.
void CGameFrameWithScript::_PlaySystemSound(Base::Sound::CSoundEx& sound) {
  // A setting far outside 0 to 100 (scripts may write any value) must not overflow the level.
  sound.SetVolumeLevel(static_cast<int>(
      std::clamp<int64_t>(static_cast<int64_t>(m_ConfigData.GetSetting(9)) * 500 / 100, INT32_MIN, INT32_MAX)));
  sound.SetPanLevel(0);
  sound.PlayRepeat(1, 0.0);
}

void CGameFrameWithScript::StopTalkSounds() {
  for (GameLibrary::CTalkManager* talk : {m_pTalkManager.get(), m_pPlayViewTalkManager.get()}) {
    // The managers do not exist until both the mouse and the keys have been set, so a null entry
    // is normal here.
    if (talk == nullptr) continue;
    talk->FadeOutAllSound(1000);
    talk->StopVoice();
    talk->StopMultiVoice();
  }
}

// Gives false when the manager has not been made or does not play the script. CallTalkScript and
// CallFastTalkScript do not look at the result and open the talk scene either way.
bool CGameFrameWithScript::PlayTalkScript(bool playView, const std::string& file) {
  GameLibrary::CTalkManager* talk = playView ? m_pPlayViewTalkManager.get() : m_pTalkManager.get();
  return talk != nullptr && talk->PlayScript(file);
}

// Compares names only, so repeated calls in the same phase do not set the picture again. A changed
// position alone is not noticed here; ReadInitFile deals with that.
void CGameFrameWithScript::UpdatePhaseWindow() {
  // A phase outside the 200 names (a damaged save, or any script) shows no phase window.
  const std::string name = GetPhaseWinFilename(m_GameData.GetLocalSystemData(kPhaseIndex));
  for (GameLibrary::CTalkManager* talk : {m_pTalkManager.get(), m_pPlayViewTalkManager.get()})
    if (talk != nullptr && talk->GetPhaseWindowName() != name)
      talk->SetPhaseWindow(name, m_PhaseWinPosX, m_PhaseWinPosY);
}

// Clears the records and the scene control together, because each entry in one stands for a scene
// in the other.
void CGameFrameWithScript::ClearSceneStack() {
  m_GameData.ClearSceneRecords();
  m_pSceneControl->ClearStack();
}

// ---- the scene stack -----------------------------------------------------------------------------------

void CGameFrameWithScript::_CaptureBeforeMenu(int kind) {
  // Captures only on the way from a scene that is not a menu into one that is, so moving from one
  // menu to another keeps the picture of the game. It must run before the scene change, while
  // GetSceneId still gives the scene being left.
  if (IsMenuKind(kind) && !IsMenuKind(m_pSceneControl->GetSceneId())) CaptureScreen();
}

// Replaces the top record, so the stack keeps its depth and the scene left behind cannot be
// returned to.
void CGameFrameWithScript::JumpScript(const std::string& file, const std::string& function, int type, int frames) {
  m_GameData.ReplaceTopSceneRecord({kInnerScript, file, function});
  m_CurrentScriptFile = file;
  m_CurrentFunction = function;
  m_pSceneControl->ChangeScene(kInnerScript);
  m_pSceneControl->StartTransition(type, frames);
}

void CGameFrameWithScript::JumpInnerScene(int kind, int type, int frames) {
  _CaptureBeforeMenu(kind);
  // A record for a scene other than a script has no file or function. The frame's current pair
  // stays as it was, since only script scenes are built from it.
  m_GameData.ReplaceTopSceneRecord({kind, "", ""});
  m_pSceneControl->ChangeScene(kind);
  m_pSceneControl->StartTransition(type, frames);
}

// Adds a record, so ReturnScene can come back. From a stack of A, calling B gives A, B; returning
// drops B, makes A's file and function current again, and A is then built anew from them.
void CGameFrameWithScript::CallScript(const std::string& file, const std::string& function, int type, int frames) {
  m_GameData.PushSceneRecord({kInnerScript, file, function});
  m_CurrentScriptFile = file;
  m_CurrentFunction = function;
  m_pSceneControl->PushScene(kInnerScript);
  m_pSceneControl->StartTransition(type, frames);
}

void CGameFrameWithScript::CallTalkScript(const std::string& file, bool playView, int type, int frames) {
  const int kind = playView ? kInnerTalkPlayView : kInnerTalk;
  m_GameData.PushSceneRecord({kind, "", ""});
  // The talk scene is built with nothing but its play view flag, so the adventure script reaches
  // it through the talk manager and is started before the scene is pushed.
  PlayTalkScript(playView, file);
  m_pSceneControl->PushScene(kind);
  m_pSceneControl->StartTransition(type, frames);
}

void CGameFrameWithScript::CallInnerScene(int kind, int type, int frames) {
  _CaptureBeforeMenu(kind);
  m_GameData.PushSceneRecord({kind, "", ""});
  m_pSceneControl->PushScene(kind);
  m_pSceneControl->StartTransition(type, frames);
}

// Keeps the same records as CallScript but uses CallScene instead of PushScene, so the caller
// waits underneath rather than being made again.
void CGameFrameWithScript::CallFastScript(const std::string& file, const std::string& function, int type,
                                          int frames) {
  m_GameData.PushSceneRecord({kInnerScript, file, function});
  m_CurrentScriptFile = file;
  m_CurrentFunction = function;
  m_pSceneControl->CallScene(kInnerScript);
  m_pSceneControl->StartTransition(type, frames);
}

void CGameFrameWithScript::CallFastTalkScript(const std::string& file, bool playView, int type, int frames) {
  const int kind = playView ? kInnerTalkPlayView : kInnerTalk;
  m_GameData.PushSceneRecord({kind, "", ""});
  PlayTalkScript(playView, file);
  m_pSceneControl->CallScene(kind);
  m_pSceneControl->StartTransition(type, frames);
}

void CGameFrameWithScript::CallFastInnerScene(int kind, int type, int frames) {
  _CaptureBeforeMenu(kind);
  m_GameData.PushSceneRecord({kind, "", ""});
  m_pSceneControl->CallScene(kind);
  m_pSceneControl->StartTransition(type, frames);
}

void CGameFrameWithScript::ReturnScene(int type, int frames) {
  m_GameData.PopSceneRecord();
  // The pair is set back before the scene control returns, because a caller that is made again
  // reads its script from it. If no record is left, the pair stays unchanged.
  if (const GameLibrary::SCENE_RECORD* top = m_GameData.GetTopSceneRecord()) {
    m_CurrentScriptFile = top->m_ScriptFile;
    m_CurrentFunction = top->m_Function;
  }
  m_pSceneControl->ReturnScene();
  m_pSceneControl->StartTransition(type, frames);
}

// ---- saving and loading --------------------------------------------------------------------------------

bool CGameFrameWithScript::SaveGame(const char* file, const std::function<void()>& beforeReplace) {
  // The talk state is copied into the game data only at this moment, so a save must go through
  // here to hold the current talk. Without a talk manager, the state already in the record is
  // written.
  if (m_pTalkManager != nullptr) m_GameData.GetTalkManagerData() = m_pTalkManager->GetState();
  return m_GameData.SaveFile(file, beforeReplace);
}

bool CGameFrameWithScript::LoadGame(const char* file) {
  // The file is read into a record of its own: a slot that fails to load (gone, damaged, or naming a scene
  // script outside the game's data) leaves the running game, its talk state and its scenes as they were.
  auto loaded = std::make_unique<GameLibrary::CGameData>();
  bool ok = loaded->LoadFile(file);
  // Checks the whole stack and not just the top, since the lower scripts run later as scenes
  // return. Records without a file name, such as talk or menu scenes, pass.
  for (const GameLibrary::SCENE_RECORD& r : loaded->GetSceneStack())
    if (!r.m_ScriptFile.empty() && !GameLibrary::IsGameDataPath(r.m_ScriptFile)) ok = false;
  if (!ok) {
    Base::Auxiliary::DebugPrint("The saved game %s cannot be loaded\n",
                                Base::Auxiliary::PathForPeople(file != nullptr ? file : "").c_str());
    return false;
  }
  // Without a scene to go back to there would be nothing to play: the load scene would leave a black screen.
  if (!HasSceneToResume(*loaded)) {
    Base::Auxiliary::DebugPrint(
        "The saved game %s cannot be loaded here: it holds no scene to go back to (a save of the chapter game's "
        "own data page holds none)\n",
        file != nullptr ? file : "");
    return false;
  }
  // Everything that can refuse the load comes before this line; from here on the running game is
  // replaced.
  m_GameData = *loaded;
  loaded.reset();
  if (m_pTalkManager != nullptr) m_pTalkManager->Restore(m_GameData.GetTalkManagerData());
  // A game saved from the save or load scene comes back at the scene below it.
  if (const GameLibrary::SCENE_RECORD* top = m_GameData.GetTopSceneRecord())
    if (top->m_Kind == kInnerSave || top->m_Kind == kInnerLoad) m_GameData.PopSceneRecord();
  // The top is fetched again because the pop above may have changed it. With a script below a load
  // scene, the script is now on top and its file and function become current.
  if (const GameLibrary::SCENE_RECORD* top = m_GameData.GetTopSceneRecord()) {
    m_CurrentScriptFile = top->m_ScriptFile;
    m_CurrentFunction = top->m_Function;
  }
  const std::vector<GameLibrary::SCENE_RECORD>& stack = m_GameData.GetSceneStack();
  if (!stack.empty()) {
    std::vector<int> kinds;
    kinds.reserve(stack.size());
    // The kinds go in the order of the records, lowest scene first, so the last one is the scene
    // that comes up.
    for (const GameLibrary::SCENE_RECORD& r : stack) kinds.push_back(r.m_Kind);
    m_pSceneControl->ClearCommands();
    // Only the scene control's own stack is cleared. ClearSceneStack would also wipe the records
    // that have just been loaded.
    m_pSceneControl->ClearStack();
    // The scene on screen (the load scene) gives way to the saved ones and is not kept beneath them: with
    // one record it is replaced, with more the push of a whole saved stack replaces it.
    if (kinds.size() == 1)
      m_pSceneControl->ChangeScene(kinds.front());
    else
      m_pSceneControl->PushScenes(static_cast<int>(kinds.size()), kinds.data());
    m_pSceneControl->StartTransition(1, 40);
  }
  return true;
}

// Tells whether a scene remains once LoadGame has dropped a save or load scene from the top, so
// the two must change together. An empty stack or a lone save scene gives false; a lone talk
// scene, or a script below a save scene, gives true.
bool CGameFrameWithScript::HasSceneToResume(const GameLibrary::CGameData& record) {
  const std::vector<GameLibrary::SCENE_RECORD>& stack = record.GetSceneStack();
  if (stack.empty()) return false;
  const int32_t top = stack.back().m_Kind;
  return stack.size() > 1 || (top != kInnerSave && top != kInnerLoad);
}

// A record with no scene to go back to takes its phase from the m_OtherSavePhase callback if one
// is set, and otherwise from the usual phase index.
int32_t CGameFrameWithScript::SavedPhase(const GameLibrary::CGameData& record) const {
  if (HasSceneToResume(record) || !m_OtherSavePhase) return record.GetLocalSystemData(kPhaseIndex);
  return m_OtherSavePhase(record);
}

// ---- the save thumbnail --------------------------------------------------------------------------------

void CGameFrameWithScript::CaptureScreen() {
  // Draws the game once more at full size, copies it to a texture, draws that texture shrunk into
  // the top left corner of the same target, and copies the corner into m_SmallImage. The target is
  // drawn over on the way, so its former picture is gone afterwards.
  g3d::CD3DDevice* device = m_pDrawFrame != nullptr ? m_pDrawFrame->GetDevice() : nullptr;
  if (device == nullptr) return;
  int screenW = 0, screenH = 0;
  device->GetScreenSize(screenW, screenH);
  // Without both size keys a game has no thumbnails; a size beyond the screen shrinks nothing more.
  const int w = std::min(m_SaveSmallImageSizeW, screenW);
  const int h = std::min(m_SaveSmallImageSizeH, screenH);
  if (w <= 0 || h <= 0) return;

  // Direct3D does not allow a scene to be begun inside another, so one is begun only if none is
  // open, and only a scene begun here is ended below.
  const bool began = !device->IsInScene() && device->BeginScene();
  g3d::CD3DSurface screen;
  if (!screen.Attach(device->GetRenderTargetSurface())) screen.Attach(device->GetBackBuffer());
  g3d::CD3DPoolTexture* texture = device->CreatePoolTexture(screenW, screenH, 103, true);
  if (screen.IsValid() && texture != nullptr) {
    m_pDrawFrame->Clear(0xFF000000);
    DrawCapture();
    // The shrinking draw needs the picture as a texture and writes to the very surface it came
    // from, so a copy has to be made first.
    texture->CopyFromD3DSurface(&screen, 0, 0, 0, 0, screenW, screenH);
    device->SetTextureFilter(0, D3DTEXF_POINT, D3DTEXF_POINT);
    // Maps the whole screen onto w by h pixels. From 800 x 600 to 160 x 120, point filtering takes
    // one screen pixel out of every five in each direction.
    texture->DrawRect({0.0f, 0.0f, static_cast<float>(w), static_cast<float>(h)},
                      {0.0f, 0.0f, static_cast<float>(screenW), static_cast<float>(screenH)}, 0xFFFFFFFF);
    g3d::CD3DSurface small;
    // A capture that cannot be completed keeps the previous thumbnail.
    if (small.Create(w, h, screen.GetFormat()) && small.CopyFromSurface(&screen, 0, 0, 0, 0, w, h) &&
        m_SmallImage.Create(w, h, false, 0, 103, false)) {
      m_SmallImage.BlendFromRect(&small, 0, 0, {0, 0, w, h}, 255);
    }
  }
  // Stands outside the block above because the texture can exist even when no screen surface could
  // be attached.
  if (texture != nullptr) device->ReleasePoolTexture(texture);
  screen.Release();
  if (began) device->EndScene();
}

// Gives false when no file is named or no capture has succeeded yet, so a missing thumbnail is a
// result the caller has to expect.
bool CGameFrameWithScript::SaveSmallImage(const char* file) {
  if (file == nullptr || *file == '\0' || !m_SmallImage.IsValid()) return false;
  // Beside a save slot whose folder the save itself may not have made yet.
  std::string folder, name;
  Base::Auxiliary::SplitDirectory(file, folder, name);
  if (!folder.empty()) Base::Auxiliary::CreateDirectoryTree(folder);
  return m_SmallImage.SaveBMP(file);
}

// ---- the script functions ------------------------------------------------------------------------------

namespace {

using F = CGameFrameWithScript;

// Each row gives the script's name for a function, a text for its arguments, a text for its
// result, and the member to call. Only the name and the member are used for registering, so the
// texts must be kept by hand in the order in which the members read their arguments.
const std::vector<FrameFunctionInfo> kFrameFunctions = {
    {"JumpScene", "scene string (a scene kind's name, or a script file run at its function \"scene\"), "
                  "transition string, frames int", "none", &F::SqJumpScene},
    {"JumpUserScene", "user scene id int, transition string, frames int", "none", &F::SqJumpUserScene},
    {"CallScene", "scene string, transition string, frames int (the caller is made again on return)", "none",
     &F::SqCallScene},
    {"CallUserScene", "user scene id int, transition string, frames int", "none", &F::SqCallUserScene},
    {"CallTalkScene", "adventure script string, play view bool, transition string, frames int", "none",
     &F::SqCallTalkScene},
    {"CallFastScene", "scene string, transition string, frames int (the caller waits and goes on on return)",
     "none", &F::SqCallFastScene},
    {"CallFastUserScene", "user scene id int, transition string, frames int", "none", &F::SqCallFastUserScene},
    {"CallFastTalkScene", "adventure script string, play view bool, transition string, frames int", "none",
     &F::SqCallFastTalkScene},
    {"ReturnScene", "transition string, frames int", "none", &F::SqReturnScene},
    {"IsTransition", "", "bool", &F::SqIsTransition},
    {"SetGlobalData", "index int (0 to 9999), value int", "none", &F::SqSetGlobalData},
    {"GetGlobalData", "index int (0 to 9999)", "int", &F::SqGetGlobalData},
    {"SetGlobalString", "index int (0 to 999), text string", "none", &F::SqSetGlobalString},
    {"GetGlobalString", "index int (0 to 999)", "string", &F::SqGetGlobalString},
    {"SetConfigData", "index int (0 to 999), value int", "none", &F::SqSetConfigData},
    {"GetConfigData", "index int (0 to 999)", "int", &F::SqGetConfigData},
    {"SetLocalSystemData", "index int (0 to 9999), value int", "none", &F::SqSetLocalSystemData},
    {"GetLocalSystemData", "index int (0 to 9999)", "int", &F::SqGetLocalSystemData},
    {"SetLocalSenarioData", "index int (0 to 9999), value int", "none", &F::SqSetLocalSenarioData},
    {"GetLocalSenarioData", "index int (0 to 9999)", "int", &F::SqGetLocalSenarioData},
    {"SetLocalSystemString", "index int (0 to 9999), text string", "none", &F::SqSetLocalSystemString},
    {"GetLocalSystemString", "index int (0 to 9999)", "string", &F::SqGetLocalSystemString},
    {"SetLocalSenarioString", "index int (0 to 999), text string", "none", &F::SqSetLocalSenarioString},
    {"GetLocalSenarioString", "index int (0 to 999)", "string", &F::SqGetLocalSenarioString},
};

}  // namespace

const std::vector<FrameFunctionInfo>& CGameFrameWithScript::GetFunctionTable() { return kFrameFunctions; }

void CGameFrameWithScript::RegisterScriptFunctions(CGameScript& script) {
  // Each function is bound to this frame, so the frame has to live as long as the script can call
  // it.
  for (const FrameFunctionInfo& f : kFrameFunctions) script.GetSquirrel().RegisterMemberFunction(f.name, f.member, this);
}

// Built-in names win over script files: "Config" runs kindOp with the config kind, while a name
// not in the table is taken as a script file and run at "scene". A script file named exactly like
// a table entry cannot be reached this way.
int CGameFrameWithScript::_SceneByName(CSquirrel* s, KindOperation kindOp, ScriptOperation scriptOp) {
  const std::string name = s->GetString(0);
  const int type = FindTransitionId(s->GetString(1));
  const int frames = s->GetInt(2);
  int32_t kind = 0;
  if (FindInnerSceneKind(name, &kind))
    (this->*kindOp)(kind, type, frames);
  else
    (this->*scriptOp)(name, "scene", type, frames);
  return 0;
}

int CGameFrameWithScript::SqJumpScene(CSquirrel* s) {
  return _SceneByName(s, &F::JumpInnerScene, &F::JumpScript);
}
int CGameFrameWithScript::SqCallScene(CSquirrel* s) {
  return _SceneByName(s, &F::CallInnerScene, &F::CallScript);
}
int CGameFrameWithScript::SqCallFastScene(CSquirrel* s) {
  return _SceneByName(s, &F::CallFastInnerScene, &F::CallFastScript);
}
int CGameFrameWithScript::SqJumpUserScene(CSquirrel* s) {
  JumpUserScene(s->GetInt(0), FindTransitionId(s->GetString(1)), s->GetInt(2));
  return 0;
}
int CGameFrameWithScript::SqCallUserScene(CSquirrel* s) {
  CallUserScene(s->GetInt(0), FindTransitionId(s->GetString(1)), s->GetInt(2));
  return 0;
}
int CGameFrameWithScript::SqCallFastUserScene(CSquirrel* s) {
  CallFastUserScene(s->GetInt(0), FindTransitionId(s->GetString(1)), s->GetInt(2));
  return 0;
}
// The play view flag is the second argument, so the transition and the frames sit one place later
// than in the other scene calls.
int CGameFrameWithScript::SqCallTalkScene(CSquirrel* s) {
  CallTalkScript(s->GetString(0), s->GetBool(1), FindTransitionId(s->GetString(2)), s->GetInt(3));
  return 0;
}
int CGameFrameWithScript::SqCallFastTalkScene(CSquirrel* s) {
  CallFastTalkScript(s->GetString(0), s->GetBool(1), FindTransitionId(s->GetString(2)), s->GetInt(3));
  return 0;
}
int CGameFrameWithScript::SqReturnScene(CSquirrel* s) {
  ReturnScene(FindTransitionId(s->GetString(0)), s->GetInt(1));
  return 0;
}
// The returned number tells Squirrel whether a result was pushed: 1 here and in the getters, 0 in
// functions that give nothing back.
int CGameFrameWithScript::SqIsTransition(CSquirrel* s) {
  s->PushBool(IsTransition());
  return 1;
}

// The stores read an index outside them as 0 or "" and write nothing there.
int CGameFrameWithScript::SqSetGlobalData(CSquirrel* s) {
  m_ConfigData.SetGlobalData(s->GetInt(0), s->GetInt(1));
  return 0;
}
int CGameFrameWithScript::SqGetGlobalData(CSquirrel* s) {
  s->PushInt(m_ConfigData.GetGlobalData(s->GetInt(0)));
  return 1;
}
int CGameFrameWithScript::SqSetGlobalString(CSquirrel* s) {
  m_ConfigData.SetGlobalString(s->GetInt(0), s->GetString(1));
  return 0;
}
int CGameFrameWithScript::SqGetGlobalString(CSquirrel* s) {
  s->PushString(m_ConfigData.GetGlobalString(s->GetInt(0)).c_str());
  return 1;
}
// Only stores the value. The window mode and the config's listeners are dealt with in ApplyConfig,
// which is not called here.
int CGameFrameWithScript::SqSetConfigData(CSquirrel* s) {
  m_ConfigData.SetSetting(s->GetInt(0), s->GetInt(1));
  return 0;
}
int CGameFrameWithScript::SqGetConfigData(CSquirrel* s) {
  s->PushInt(m_ConfigData.GetSetting(s->GetInt(0)));
  return 1;
}
// Local values live in m_GameData, so LoadGame replaces them with those of the save, while the
// global values in m_ConfigData are not part of that copy. Writing the phase index here does not
// itself set the phase window; UpdatePhaseWindow does that.
int CGameFrameWithScript::SqSetLocalSystemData(CSquirrel* s) {
  m_GameData.SetLocalSystemData(s->GetInt(0), s->GetInt(1));
  return 0;
}
int CGameFrameWithScript::SqGetLocalSystemData(CSquirrel* s) {
  s->PushInt(m_GameData.GetLocalSystemData(s->GetInt(0)));
  return 1;
}
int CGameFrameWithScript::SqSetLocalSenarioData(CSquirrel* s) {
  m_GameData.SetLocalSenarioData(s->GetInt(0), s->GetInt(1));
  return 0;
}
int CGameFrameWithScript::SqGetLocalSenarioData(CSquirrel* s) {
  s->PushInt(m_GameData.GetLocalSenarioData(s->GetInt(0)));
  return 1;
}
int CGameFrameWithScript::SqSetLocalSystemString(CSquirrel* s) {
  m_GameData.SetLocalSystemString(s->GetInt(0), s->GetString(1));
  return 0;
}
int CGameFrameWithScript::SqGetLocalSystemString(CSquirrel* s) {
  s->PushString(m_GameData.GetLocalSystemString(s->GetInt(0)).c_str());
  return 1;
}
// By the function table this store ends at index 999 while the system strings go up to 9999, so
// index 5000 can hold a text there but reads as "" here.
int CGameFrameWithScript::SqSetLocalSenarioString(CSquirrel* s) {
  m_GameData.SetLocalSenarioString(s->GetInt(0), s->GetString(1));
  return 0;
}
int CGameFrameWithScript::SqGetLocalSenarioString(CSquirrel* s) {
  s->PushString(m_GameData.GetLocalSenarioString(s->GetInt(0)).c_str());
  return 1;
}

}  // namespace VuskGameSDK4th::GameFrameWithScript
