#pragma once
// The host of one scene script: it owns the script's virtual machine, binds the script API into the
// machine's root table from one table of functions (name, arguments, result), and keeps every object a
// script makes as a task under the id the script chose, plus integer counters under ids of their own. The
// script runs as a coroutine: "Suspend" gives control back to the game loop and the host wakes the script
// once a frame.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/auxiliary/debug_print.h"
#include "base/input/keyboard.h"
#include "base/input/mouse.h"
#include "base/input/virtual_key.h"
#include "base/math/counter.h"
#include "gamebase/squirrel_wrapper.h"
#include "gamebase/task_control.h"
#include "gamebase/texture_pool.h"
#include "adventure/config_data.h"
#include "scriptframe/script_button_task.h"
#include "scriptframe/script_particle_task.h"
#include "scriptframe/script_sound_task.h"
#include "scriptframe/script_sprite_task.h"

namespace VuskGameSDK4th::GameFrameWithScript {

using GameBase::CSquirrel;

/// Tasks of one kind that the script made, in the order they were loaded. The pool owns them; the host's
/// task control holds the same tasks without owning them, so a released task can leave the task control at
/// once and be deleted by the sweep at the end of the frame.
template <class T>
class CGameScript_TaskPool {
 public:
  struct TaskPoolEntry {
    int32_t id = 0;
    T* task = nullptr;
    bool removed = false;
  };

  CGameScript_TaskPool() = default;
  virtual ~CGameScript_TaskPool() { DeleteAll(); }
  CGameScript_TaskPool(const CGameScript_TaskPool&) = delete;
  CGameScript_TaskPool& operator=(const CGameScript_TaskPool&) = delete;

  /// The task of the first live entry with the id; null when there is none.
  T* FindTask(int id) const {
    for (const TaskPoolEntry& e : m_Entries)
      if (e.id == id && !e.removed) return e.task;
    return nullptr;
  }
  void FlagRemoved(int id) {
    for (TaskPoolEntry& e : m_Entries)
      if (e.id == id) e.removed = true;
  }
  void FlagAllRemoved() {
    for (TaskPoolEntry& e : m_Entries) e.removed = true;
  }
  void Append(const TaskPoolEntry& entry) {
    FlagRemoved(entry.id);
    m_Entries.push_back(entry);
  }
  /// Deletes the tasks of every flagged entry.
  void Sweep() {
    std::vector<TaskPoolEntry> kept;
    for (TaskPoolEntry& e : m_Entries) {
      if (e.removed)
        delete e.task;
      else
        kept.push_back(e);
    }
    m_Entries.swap(kept);
  }
  void DeleteAll() {
    for (TaskPoolEntry& e : m_Entries) delete e.task;
    m_Entries.clear();
  }
  const std::vector<TaskPoolEntry>& GetEntries() const { return m_Entries; }

 private:
  std::vector<TaskPoolEntry> m_Entries;
};

struct CounterEntry {
  int32_t id = 0;
  std::unique_ptr<Base::Math::ICounter> counter;
};

class CGameScript;

/// One row of the script API: what a game author sees of a function, and the member that serves it.
struct ScriptFunctionInfo {
  const char* name;
  /// The arguments by position, each with the type it is read as ("" when there are none).
  const char* arguments;
  /// The type handed back: "bool", "int", "float", "none" or "yields".
  const char* result;
  int (CGameScript::*member)(CSquirrel*);
};

class CGameScript : public GameBase::ITask {
 public:
  /// Sounds live in the same task control as pictures, above every id a script gives a picture.
  static constexpr int32_t SOUND_ID_OFFSET = 100000;

  CGameScript() = default;
  ~CGameScript() override;
  CGameScript(const CGameScript&) = delete;
  CGameScript& operator=(const CGameScript&) = delete;

  /// The script API in binding order.
  static const std::vector<ScriptFunctionInfo>& GetFunctionTable();

  void SetKeyboard(Base::Input::IKeyboard* keyboard) { m_pKeyboard = keyboard; }
  void SetMouse(Base::Input::IMouse* mouse) { m_pMouse = mouse; }
  void SetVirtualKey(Base::Input::CVirtualKey* virtualKey) { m_pVirtualKey = virtualKey; }
  void SetTexturePool(GameBase::CTexturePool* pool) { m_pTexturePool = pool; }
  /// Gives the particle emitters the screen size.
  void SetConfigData(GameLibrary::CConfigData* config) { m_pConfigData = config; }

  /// Opens a fresh machine with that stack size and binds the script API; false when it cannot be opened.
  bool Initialize(int stackSize);
  void RegisterScriptFunctions();
  bool RunScriptFile(const char* file) { return m_Squirrel.RunScript(file); }
  bool CallFunction(const char* name) { return m_Squirrel.CallFunction(name); }
  CSquirrel& GetSquirrel() { return m_Squirrel; }
  GameBase::CTaskControl& GetTaskControl() { return m_TaskControl; }

  void Initialize() override {}
  /// Routes the mouse to the buttons, wakes the script, then updates its tasks and deletes the ones it
  /// released.
  void Update() override;
  void Draw() override { m_TaskControl.Draw(); }
  void Restore() override { m_TaskControl.Restore(); }
  /// The texture pool is shared by every scene of the frame: a suspended script leaves it alone, so a scene
  /// called on top keeps its pictures.
  void Suspend() override { m_TaskControl.Suspend(); }
  void Resume() override { m_TaskControl.Resume(); }
  void Finalize() override {}

  template <class T>
  void AddScriptTask(CGameScript_TaskPool<T>& pool, const typename CGameScript_TaskPool<T>::TaskPoolEntry& entry) {
    ReleaseTaskById(entry.id);
    pool.Append(entry);
    m_TaskControl.AddTask(entry.task, entry.id, false);
  }
  void ReleaseTaskById(int id);
  void ReleaseAllTasks();
  Base::Math::ICounter* FindCounter(int id);
  void AddCounter(CounterEntry entry);
  void ReleaseCounter(int id);
  void DeleteAllCounters();

  const CGameScript_TaskPool<CGameScript_SpriteTask>& GetSpritePool() const { return m_SpritePool; }
  const CGameScript_TaskPool<CGameScript_DivideSpriteTask>& GetDivideSpritePool() const { return m_DivideSpritePool; }
  const CGameScript_TaskPool<CGameScript_ButtonSpriteTask>& GetButtonSpritePool() const { return m_ButtonSpritePool; }
  const CGameScript_TaskPool<CGameScript_SoundTask>& GetSoundPool() const { return m_SoundPool; }
  const CGameScript_TaskPool<CGameScript_ParticleSpriteTask>& GetParticleSpritePool() const {
    return m_ParticleSpritePool;
  }
  /// The configured level (per mille) of one volume kind, for every sound of that kind, those the script loads
  /// later included.
  void ApplyKindVolume(int kind, int level);

  // ---- the script API (one member a row of the function table) ----
  int SqSuspend(CSquirrel* s);
  int SqMessageBox(CSquirrel* s);
  int SqReleaseSprite(CSquirrel* s);

  int SqLoadSprite(CSquirrel* s);
  int SqIsEnableSprite(CSquirrel* s);
  int SqSetSpriteLinear(CSquirrel* s);
  int SqSetSpritePos(CSquirrel* s);
  int SqSetSpriteBright(CSquirrel* s);
  int SqSetSpriteScale(CSquirrel* s);
  int SqSetSpriteRotate(CSquirrel* s);
  int SqIsSpriteLinear(CSquirrel* s);
  int SqGetSpriteWidth(CSquirrel* s);
  int SqGetSpriteHeight(CSquirrel* s);
  int SqGetSpritePosX(CSquirrel* s);
  int SqGetSpritePosY(CSquirrel* s);
  int SqGetSpriteBright(CSquirrel* s);
  int SqGetSpriteScaleX(CSquirrel* s);
  int SqGetSpriteScaleY(CSquirrel* s);
  int SqGetSpriteScaleCenterX(CSquirrel* s);
  int SqGetSpriteScaleCenterY(CSquirrel* s);
  int SqGetSpriteRotateX(CSquirrel* s);
  int SqGetSpriteRotateY(CSquirrel* s);
  int SqGetSpriteRotateZ(CSquirrel* s);
  int SqGetSpriteRotateCenterX(CSquirrel* s);
  int SqGetSpriteRotateCenterY(CSquirrel* s);

  int SqLoadDivideSprite(CSquirrel* s);
  int SqIsEnableDivideSprite(CSquirrel* s);
  int SqSetDivideSpriteNum(CSquirrel* s);
  int SqSetDivideSpriteLinear(CSquirrel* s);
  int SqSetDivideSpritePos(CSquirrel* s);
  int SqSetDivideSpriteBright(CSquirrel* s);
  int SqSetDivideSpriteScale(CSquirrel* s);
  int SqSetDivideSpriteRotate(CSquirrel* s);
  int SqGetDivideSpriteNumX(CSquirrel* s);
  int SqGetDivideSpriteNumY(CSquirrel* s);
  int SqIsDivideSpriteLinear(CSquirrel* s);
  int SqGetDivideSpriteWidth(CSquirrel* s);
  int SqGetDivideSpriteHeight(CSquirrel* s);
  int SqGetDivideSpritePosX(CSquirrel* s);
  int SqGetDivideSpritePosY(CSquirrel* s);
  int SqGetDivideSpriteBright(CSquirrel* s);
  int SqGetDivideSpriteScaleX(CSquirrel* s);
  int SqGetDivideSpriteScaleY(CSquirrel* s);
  int SqGetDivideSpriteScaleCenterX(CSquirrel* s);
  int SqGetDivideSpriteScaleCenterY(CSquirrel* s);
  int SqGetDivideSpriteRotateX(CSquirrel* s);
  int SqGetDivideSpriteRotateY(CSquirrel* s);
  int SqGetDivideSpriteRotateZ(CSquirrel* s);
  int SqGetDivideSpriteRotateCenterX(CSquirrel* s);
  int SqGetDivideSpriteRotateCenterY(CSquirrel* s);

  int SqLoadButtonSprite(CSquirrel* s);
  int SqIsEnableButtonSprite(CSquirrel* s);
  int SqSetButtonSpriteEnableIntersect(CSquirrel* s);
  int SqGetButtonSpriteEnableIntersect(CSquirrel* s);
  int SqPushDownButtonSprite(CSquirrel* s);
  int SqPushUpButtonSprite(CSquirrel* s);
  int SqDisableButtonSprite(CSquirrel* s);
  int SqIsIntersectButtonSprite(CSquirrel* s);
  int SqIsIntersectMouseButtonSprite(CSquirrel* s);
  int SqIsIntersectMouseButtonSpriteFirst(CSquirrel* s);
  int SqIsPushButtonSprite(CSquirrel* s);
  int SqIsPushDownButtonSprite(CSquirrel* s);
  int SqIsPushUpButtonSprite(CSquirrel* s);
  int SqIsDisableButtonSprite(CSquirrel* s);
  int SqSetButtonSpritePos(CSquirrel* s);
  int SqSetButtonSpriteBright(CSquirrel* s);
  int SqSetButtonSpriteScale(CSquirrel* s);
  int SqSetButtonSpriteRotate(CSquirrel* s);
  int SqGetButtonSpriteWidth(CSquirrel* s);
  int SqGetButtonSpriteHeight(CSquirrel* s);
  int SqGetButtonSpritePosX(CSquirrel* s);
  int SqGetButtonSpritePosY(CSquirrel* s);
  int SqGetButtonSpriteBright(CSquirrel* s);
  int SqGetButtonSpriteScaleX(CSquirrel* s);
  int SqGetButtonSpriteScaleY(CSquirrel* s);
  int SqGetButtonSpriteScaleCenterX(CSquirrel* s);
  int SqGetButtonSpriteScaleCenterY(CSquirrel* s);
  int SqGetButtonSpriteRotateX(CSquirrel* s);
  int SqGetButtonSpriteRotateY(CSquirrel* s);
  int SqGetButtonSpriteRotateZ(CSquirrel* s);
  int SqGetButtonSpriteRotateCenterX(CSquirrel* s);
  int SqGetButtonSpriteRotateCenterY(CSquirrel* s);

  int SqLoadParticleSprite(CSquirrel* s);
  int SqIsEnableParticleSprite(CSquirrel* s);
  int SqSetParticleSpriteBright(CSquirrel* s);
  int SqLoadSound(CSquirrel* s);
  int SqReleaseSound(CSquirrel* s);
  int SqPlaySound(CSquirrel* s);
  int SqStopSound(CSquirrel* s);
  int SqPauseSound(CSquirrel* s);
  int SqReplaySound(CSquirrel* s);
  int SqFadeInSound(CSquirrel* s);
  int SqFadeOutSound(CSquirrel* s);
  int SqFadeVolumeSound(CSquirrel* s);
  int SqFadePanSound(CSquirrel* s);
  int SqSetCurrentPosSound(CSquirrel* s);
  int SqGetCurrentPosSound(CSquirrel* s);
  int SqSetVolumeSound(CSquirrel* s);
  int SqGetVolumeSound(CSquirrel* s);
  int SqSetPanSound(CSquirrel* s);
  int SqGetPanSound(CSquirrel* s);
  int SqSetFrequencySound(CSquirrel* s);
  int SqGetFrequencySound(CSquirrel* s);
  int SqIsPlaySound(CSquirrel* s);
  int SqIsPauseSound(CSquirrel* s);
  int SqIsLoopSound(CSquirrel* s);

  int SqIsPushKey(CSquirrel* s);
  int SqIsPushLButton(CSquirrel* s);
  int SqIsPushRButton(CSquirrel* s);
  int SqIsPushMButton(CSquirrel* s);
  int SqGetMousePosX(CSquirrel* s);
  int SqGetMousePosY(CSquirrel* s);
  int SqIsPushGameKey(CSquirrel* s);
  int SqSetGuardMouse(CSquirrel* s);
  int SqIsGuardMouse(CSquirrel* s);
  int SqGetRandom(CSquirrel* s);
  int SqGetSin(CSquirrel* s);
  int SqGetCos(CSquirrel* s);
  int SqCreateCounter(CSquirrel* s);
  int SqReleaseCounter(CSquirrel* s);
  int SqSetCounter(CSquirrel* s);
  int SqGetCounterValue(CSquirrel* s);

 private:
  void _UpdatePools();
  /// Gives the mouse to the buttons in loading order, up to the first whose rectangle holds the cursor.
  void _RouteMouse();
  /// The live sound of a script id (stored under the id plus SOUND_ID_OFFSET).
  CGameScript_SoundTask* _FindSound(int id) const;
  /// Mouse button query by mode (0 down, 1 went down, 2 went up); false for any other mode or no mouse.
  int _PushMouseButton(CSquirrel* s, int button);

  CSquirrel m_Squirrel;
  GameBase::CTaskControl m_TaskControl;
  Base::Input::IKeyboard* m_pKeyboard = nullptr;
  Base::Input::IMouse* m_pMouse = nullptr;
  Base::Input::CVirtualKey* m_pVirtualKey = nullptr;
  GameLibrary::CConfigData* m_pConfigData = nullptr;
  GameBase::CTexturePool* m_pTexturePool = nullptr;
  CGameScript_TaskPool<CGameScript_SpriteTask> m_SpritePool;
  CGameScript_TaskPool<CGameScript_DivideSpriteTask> m_DivideSpritePool;
  CGameScript_TaskPool<CGameScript_ButtonSpriteTask> m_ButtonSpritePool;
  CGameScript_TaskPool<CGameScript_ParticleSpriteTask> m_ParticleSpritePool;
  CGameScript_TaskPool<CGameScript_SoundTask> m_SoundPool;
  // The level of each volume kind (music, effect, voice) a sound of that kind takes as it is loaded.
  std::array<int32_t, 3> m_KindVolume = {1000, 1000, 1000};
  std::vector<CounterEntry> m_Counters;
  // The sounds that did not load: a script that asks for one every frame is counted, not logged each time.
  Base::Auxiliary::CRepeatedLine m_FailedLoads;
};

/// The code of a key name of "IsPushKey" ("VK_SPACE"); 0 for a name outside the table.
int ScriptKeyCode(const char* name);
/// The virtual key of a game-key name of "IsPushGameKey" ("GK_SKIP"); 0 for a name outside the table.
int ScriptGameKey(const char* name);

}  // namespace VuskGameSDK4th::GameFrameWithScript
