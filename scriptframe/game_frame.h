#pragma once
// The script-driven game frame: one task that runs a whole game made of Squirrel scene scripts and the
// engine's ready-made menu scenes. It owns its own scene control with transitions, its own settings and
// save records, the texture pool its scenes share, the system sounds, the two talk managers and the save
// thumbnail. It keeps a stack of scene records inside the save record in step with the scene control's own
// stack, so the stack is saved with a game and rebuilt when the game is loaded; scene scripts move between
// scenes and keep their data through the functions it binds into their machines.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "adventure/config_data.h"
#include "adventure/game_data.h"
#include "adventure/notify_update_config.h"
#include "adventure/talk_manager.h"
#include "base/appframe/app_base.h"
#include "base/file/archive.h"
#include "base/input/keyboard.h"
#include "base/input/mouse.h"
#include "base/input/virtual_key.h"
#include "base/template/mediator.h"
#include "gamebase/scene_task_control.h"
#include "gamebase/squirrel_wrapper.h"
#include "gamebase/task.h"
#include "gamebase/texture_pool.h"
#include "graphics/graphics2d/dib.h"
#include "graphics/graphics3d/direct3d_draw_frame.h"
#include "graphics/transition/trans3d_factory.h"
#include "sound/sound_ex.h"

namespace VuskGameSDK4th::GameLibrary {
class CScriptToolHelper;
}

namespace VuskGameSDK4th::GameFrameWithScript {

using GameBase::CSquirrel;

class CGameFrameWithScript;
class CGameScript;

/// The inner scene kinds: the id the scene control runs a scene under and the key of the inner factory. A
/// negative kind is a user scene, made by the user factory from the id -kind.
enum InnerSceneKind : int32_t {
  kInnerScript = 0,
  kInnerTalk = 1,
  kInnerTalkPlayView = 2,
  kInnerConfig = 3,
  kInnerCgView = 4,
  kInnerPlayView = 5,
  kInnerSoundView = 6,
  kInnerSave = 7,
  kInnerLoad = 8,
  kInnerCgViewInner = 9,
  kInnerScriptTool = 10,
  kInnerClearJumpInit = 11,
  kInnerClearJumpTitle = 12,
};

struct InnerSceneKindRecord {
  int32_t kind;
  char name[60];
};
/// The names scripts give the inner kinds, in kind order.
extern const InnerSceneKindRecord InnerSceneKindTable[13];

/// The kind of an exact (case-sensitive) kind name; false for any other name.
bool FindInnerSceneKind(const std::string& name, int32_t* kind);
/// The transition id of a script's transition name ("Trans_Fade" is 1, "Trans_Flush" -1); 0 for a name
/// outside the table.
int32_t FindTransitionId(const std::string& name);
/// Kinds 3 to 9: entering one of them from any other scene captures the save thumbnail first.
inline bool IsMenuKind(int32_t kind) { return kind >= kInnerConfig && kind <= kInnerCgViewInner; }

/// The base of every inner scene; the factory sets the mediator to the frame right after construction.
class IExecuteScene : public GameBase::ITask,
                      public Base::Template::mediator<CGameFrameWithScript>,
                      public Base::File::ISerialize {
 public:
  void Serialize(Base::File::IArchive&) override {}
};

class CGameFrameWithScript_InnerTaskFactory : public GameBase::ITaskFactory,
                                              public Base::Template::mediator<CGameFrameWithScript> {
 public:
  CGameFrameWithScript_InnerTaskFactory() = default;
  ~CGameFrameWithScript_InnerTaskFactory() override;
  CGameFrameWithScript_InnerTaskFactory(const CGameFrameWithScript_InnerTaskFactory&) = delete;
  CGameFrameWithScript_InnerTaskFactory& operator=(const CGameFrameWithScript_InnerTaskFactory&) = delete;

  /// The scene of a kind; a negative kind asks the user factory for the id -kind. Kinds whose scenes this
  /// frame does not have give no task.
  GameBase::ITask* CreateTask(int kind) override;
  void ReleaseTask(GameBase::ITask* task) override;

 private:
  std::vector<GameBase::ITask*> m_Tasks;
};

/// Kinds 11 and 12: black for 70 frames while the talk sounds fade, then a fresh game record and a jump to
/// the entry script (11) or the title script (12).
class CExecuteClearAndJumpScene : public IExecuteScene {
 public:
  static constexpr int kFrames = 70;
  explicit CExecuteClearAndJumpScene(bool title) : m_bTitle(title) {}

  void Initialize() override;
  void Update() override;
  void Draw() override;
  void Restore() override {}
  void Suspend() override {}
  void Resume() override {}
  void Finalize() override {}

 private:
  bool m_bTitle;
  int32_t m_Count = 0;
};

class CExecuteClearAndJumpInitScene : public CExecuteClearAndJumpScene {
 public:
  CExecuteClearAndJumpInitScene() : CExecuteClearAndJumpScene(false) {}
};

class CExecuteClearAndJumpTitleScene : public CExecuteClearAndJumpScene {
 public:
  CExecuteClearAndJumpTitleScene() : CExecuteClearAndJumpScene(true) {}
};

/// One scene or data function the frame binds into a scene script's machine.
struct FrameFunctionInfo {
  const char* name;
  const char* arguments;
  /// "bool", "int", "string" or "none".
  const char* result;
  int (CGameFrameWithScript::*member)(CSquirrel*);
};

class CGameFrameWithScript : public GameBase::ITask {
 public:
  static constexpr int kPhaseWindows = 200;
  /// Index of LocalSystemData that selects the phase-window picture.
  static constexpr int kPhaseIndex = 6;
  static constexpr int kScriptStackSize = 1024;

  /// Reads the frame's keys of "cfg\init.ini", makes the scene control and loads the settings record.
  CGameFrameWithScript();
  /// Saves the settings record, then lets every scene go before the records they use.
  ~CGameFrameWithScript() override;
  CGameFrameWithScript(const CGameFrameWithScript&) = delete;
  CGameFrameWithScript& operator=(const CGameFrameWithScript&) = delete;

  // ---- wiring, once each, before Start ----
  void SetAppBase(Base::AppFrame::IAppBase* app) { m_pAppBase = app; }
  void SetDrawFrame(Base::Graphics::Graphics3D::CDirect3DDrawFrame* frame) { m_pDrawFrame = frame; }
  void SetKeyboard(Base::Input::IKeyboard* keyboard) { m_pKeyboard = keyboard; }
  /// The talk managers are made once both the mouse and the virtual keys are set.
  void SetMouse(Base::Input::IMouse* mouse);
  void SetVirtualKey(Base::Input::CVirtualKey* keys);
  bool LoadHoverSound(const char* file) { return m_HoverSound.Open(file); }
  bool LoadClickSound(const char* file) { return m_ClickSound.Open(file); }
  bool LoadCancelSound(const char* file) { return m_CancelSound.Open(file); }
  void SetStartScript(const std::string& file, const std::string& function);
  /// The factory of user scenes (negative kinds); not owned, none by default.
  void SetUserTaskFactory(GameBase::ITaskFactory* factory) { m_pUserTaskFactory = factory; }
  GameBase::ITaskFactory* GetUserTaskFactory() const { return m_pUserTaskFactory; }
  /// The link to an outside script tool (the process-wide one unless another is set; not owned).
  void SetScriptToolHelper(GameLibrary::CScriptToolHelper* helper) { m_pScriptTool = helper; }
  GameLibrary::CScriptToolHelper& GetScriptToolHelper() const;
  /// Enters the first scene: the script-tool scene when the tool is attached, else the start script.
  void Start();

  /// Reads the frame's keys of "cfg\init.ini" again, every key the file leaves out back at its default, and
  /// shows the phase window they name: a frame kept while the file changes ends as one made afresh.
  void ReadInitFile();

  // ---- services of the inner scenes ----
  Base::AppFrame::IAppBase* GetAppBase() const { return m_pAppBase; }
  Base::Graphics::Graphics3D::CDirect3DDrawFrame* GetDrawFrame() const { return m_pDrawFrame; }
  Base::Input::IKeyboard* GetKeyboard() const { return m_pKeyboard; }
  Base::Input::IMouse* GetMouse() const { return m_pMouse; }
  Base::Input::CVirtualKey* GetVirtualKey() const { return m_pVirtualKey; }
  GameLibrary::CTalkManager* GetTalkManager() const { return m_pTalkManager.get(); }
  GameLibrary::CTalkManager* GetPlayViewTalkManager() const { return m_pPlayViewTalkManager.get(); }
  GameBase::CTexturePool* GetTexturePool() { return &m_TexturePool; }
  GameLibrary::CConfigData* GetConfigData() { return &m_ConfigData; }
  GameLibrary::CGameData& GetGameData() { return m_GameData; }
  GameBase::CSceneTaskControl& GetSceneControl() { return *m_pSceneControl; }
  void AddConfigObserver(GameLibrary::INotifyUpdateConfig* observer) { m_ConfigData.AddObserver(observer); }
  void RemoveConfigObserver(GameLibrary::INotifyUpdateConfig* observer) { m_ConfigData.RemoveObserver(observer); }
  /// Puts the display mode of settings[0] on the window, then tells every settings observer.
  void ApplyConfig();
  void PlayHoverSound() { _PlaySystemSound(m_HoverSound); }
  void PlayClickSound() { _PlaySystemSound(m_ClickSound); }
  void PlayCancelSound() { _PlaySystemSound(m_CancelSound); }
  /// True while the scene control runs a transition or has one queued.
  bool IsTransition() const { return m_pSceneControl->IsBusy(); }
  void StopTalkSounds();
  /// Starts an adventure script in the normal or the play-view talk manager.
  bool PlayTalkScript(bool playView, const std::string& file);
  /// Shows the phase-window picture that LocalSystemData[6] names in both talk managers.
  void UpdatePhaseWindow();
  void ClearSceneStack();
  std::string GetCurrentScript() const { return m_CurrentScriptFile; }
  std::string GetCurrentFunction() const { return m_CurrentFunction; }
  std::string GetEntryPointScriptFilename() const { return m_EntryPointScriptFile; }
  std::string GetEntryPointScriptFunction() const { return m_EntryPointFunction; }
  std::string GetTitleSceneScriptFilename() const { return m_TitleSceneScriptFile; }
  std::string GetTitleSceneScriptFunction() const { return m_TitleSceneFunction; }
  std::string GetStartScript() const { return m_StartScriptFile; }
  std::string GetStartFunction() const { return m_StartFunction; }
  int GetSaveSmallImageSizeW() const { return m_SaveSmallImageSizeW; }
  int GetSaveSmallImageSizeH() const { return m_SaveSmallImageSizeH; }
  int GetPhaseWinPosX() const { return m_PhaseWinPosX; }
  int GetPhaseWinPosY() const { return m_PhaseWinPosY; }
  /// Phase-window picture i; "" outside 0 to 199.
  std::string GetPhaseWinFilename(int i) const;

  // ---- the scene stack; each operation ends by queueing the transition (type, frames) ----
  void JumpScript(const std::string& file, const std::string& function, int type, int frames);
  void JumpInnerScene(int kind, int type, int frames);
  void JumpUserScene(int id, int type, int frames) { JumpInnerScene(UserKind(id), type, frames); }
  void CallScript(const std::string& file, const std::string& function, int type, int frames);
  void CallTalkScript(const std::string& file, bool playView, int type, int frames);
  void CallInnerScene(int kind, int type, int frames);
  void CallUserScene(int id, int type, int frames) { CallInnerScene(UserKind(id), type, frames); }
  void CallFastScript(const std::string& file, const std::string& function, int type, int frames);
  void CallFastTalkScript(const std::string& file, bool playView, int type, int frames);
  void CallFastInnerScene(int kind, int type, int frames);
  void CallFastUserScene(int id, int type, int frames) { CallFastInnerScene(UserKind(id), type, frames); }
  void ReturnScene(int type, int frames);
  void JumpToTitle() { JumpInnerScene(kInnerClearJumpTitle, 1, 60); }
  /// The kind of user scene `id` (its negation, wrapping at the end of the range).
  static int UserKind(int id) { return static_cast<int>(0u - static_cast<uint32_t>(id)); }

  // ---- saving and loading ----
  /// Stores the normal talk manager's state and the record with its scene stack in the file; `beforeReplace`
  /// as CGameData::SaveFile.
  bool SaveGame(const char* file, const std::function<void()>& beforeReplace = {});
  /// Reads a saved game and rebuilds the scene stack from its records; a file that does not load, or whose
  /// record leaves no scene to go back to, leaves the running game as it was.
  bool LoadGame(const char* file);
  /// Whether a loaded record has a scene to go back to: a scene record below the save or load scene it was
  /// saved from. A save of the chapter game's own data page holds no scene records at all.
  static bool HasSceneToResume(const GameLibrary::CGameData& record);
  /// Reads the place a save of another start holds (a record with no scene of this frame to go back to,
  /// such as a chapter game's beside it): the phase whose glyph the save and load pages show, or -1 when
  /// the record names none. That start keeps its place its own way, not in the phase element.
  using OtherSavePhase = std::function<int32_t(const GameLibrary::CGameData&)>;
  /// Set by the application that runs the frame beside a start of its own; without it the pages show the
  /// phase element of every record.
  void SetOtherSavePhase(OtherSavePhase reader) { m_OtherSavePhase = std::move(reader); }
  /// The phase the save and load pages show for a saved record: its phase element for a save of this
  /// frame, what the other start's reader finds for one of that start; -1 for none.
  int32_t SavedPhase(const GameLibrary::CGameData& record) const;

  // ---- the save thumbnail ----
  /// Draws the scenes as the save thumbnail shows them and shrinks the screen into the thumbnail.
  void CaptureScreen();
  /// Writes the last thumbnail as an uncompressed 24-bit BMP file.
  bool SaveSmallImage(const char* file);
  Base::Graphics::Graphics2D::CDIB& GetSmallImage() { return m_SmallImage; }

  // ---- the scene and data functions of scene scripts ----
  static const std::vector<FrameFunctionInfo>& GetFunctionTable();
  /// Binds the functions into the machine of a scene script's host.
  void RegisterScriptFunctions(CGameScript& script);

  int SqJumpScene(CSquirrel* s);
  int SqJumpUserScene(CSquirrel* s);
  int SqCallScene(CSquirrel* s);
  int SqCallUserScene(CSquirrel* s);
  int SqCallTalkScene(CSquirrel* s);
  int SqCallFastScene(CSquirrel* s);
  int SqCallFastUserScene(CSquirrel* s);
  int SqCallFastTalkScene(CSquirrel* s);
  int SqReturnScene(CSquirrel* s);
  int SqIsTransition(CSquirrel* s);
  int SqSetGlobalData(CSquirrel* s);
  int SqGetGlobalData(CSquirrel* s);
  int SqSetGlobalString(CSquirrel* s);
  int SqGetGlobalString(CSquirrel* s);
  int SqSetConfigData(CSquirrel* s);
  int SqGetConfigData(CSquirrel* s);
  int SqSetLocalSystemData(CSquirrel* s);
  int SqGetLocalSystemData(CSquirrel* s);
  int SqSetLocalSenarioData(CSquirrel* s);
  int SqGetLocalSenarioData(CSquirrel* s);
  int SqSetLocalSystemString(CSquirrel* s);
  int SqGetLocalSystemString(CSquirrel* s);
  int SqSetLocalSenarioString(CSquirrel* s);
  int SqGetLocalSenarioString(CSquirrel* s);

  // ---- ITask ----
  void Initialize() override {}
  /// The scenes, then the window's display mode copied back into settings[0] when they differ.
  void Update() override;
  void Draw() override { m_pSceneControl->Draw(); }
  void Restore() override { m_pSceneControl->Restore(); }
  void Suspend() override { m_pSceneControl->Suspend(); }
  void Resume() override { m_pSceneControl->Resume(); }
  void Finalize() override {}
  void DrawCapture() override { m_pSceneControl->DrawCapture(); }

 private:
  void _ReadInitFile();
  void _MakeTalkManagers();
  void _PlaySystemSound(Base::Sound::CSoundEx& sound);
  /// Captures the thumbnail when `kind` is a menu kind entered from outside the menus.
  void _CaptureBeforeMenu(int kind);
  /// The window's full-screen depth (0 windowed); -1 without a window.
  int _WindowBpp() const;
  /// JumpScene, CallScene and CallFastScene: a kind name runs the kind operation, any other name the script
  /// operation at the function "scene".
  using KindOperation = void (CGameFrameWithScript::*)(int, int, int);
  using ScriptOperation = void (CGameFrameWithScript::*)(const std::string&, const std::string&, int, int);
  int _SceneByName(CSquirrel* s, KindOperation kindOp, ScriptOperation scriptOp);

  std::string m_StartScriptFile = "scene\\main.txt";
  std::string m_StartFunction = "main";
  std::unique_ptr<CGameFrameWithScript_InnerTaskFactory> m_pInnerTaskFactory;
  GameBase::ITaskFactory* m_pUserTaskFactory = nullptr;
  std::string m_CurrentScriptFile;
  std::string m_CurrentFunction;
  std::string m_EntryPointScriptFile;
  std::string m_EntryPointFunction;
  std::string m_TitleSceneScriptFile;
  std::string m_TitleSceneFunction;
  int32_t m_SaveSmallImageSizeW = 0;
  int32_t m_SaveSmallImageSizeH = 0;
  int32_t m_PhaseWinPosX = 0;
  int32_t m_PhaseWinPosY = 0;
  std::vector<std::string> m_PhaseWinFilename;
  std::unique_ptr<GameBase::CSceneTaskControl> m_pSceneControl;
  std::unique_ptr<Base::Graphics::Graphics3D::CTrans3DFactory> m_pTransFactory;
  GameLibrary::CConfigData m_ConfigData;
  GameLibrary::CGameData m_GameData;
  Base::AppFrame::IAppBase* m_pAppBase = nullptr;
  Base::Graphics::Graphics3D::CDirect3DDrawFrame* m_pDrawFrame = nullptr;
  Base::Input::IKeyboard* m_pKeyboard = nullptr;
  Base::Input::IMouse* m_pMouse = nullptr;
  Base::Input::CVirtualKey* m_pVirtualKey = nullptr;
  GameBase::CTexturePool m_TexturePool;
  Base::Graphics::Graphics2D::CDIB m_SmallImage;
  Base::Sound::CSoundEx m_HoverSound;
  Base::Sound::CSoundEx m_ClickSound;
  Base::Sound::CSoundEx m_CancelSound;
  std::unique_ptr<GameLibrary::CTalkManager> m_pTalkManager;
  std::unique_ptr<GameLibrary::CTalkManager> m_pPlayViewTalkManager;
  GameLibrary::CScriptToolHelper* m_pScriptTool = nullptr;
  OtherSavePhase m_OtherSavePhase;
};

}  // namespace VuskGameSDK4th::GameFrameWithScript
