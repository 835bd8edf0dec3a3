#pragma once
// Runs one scene at a time and changes scenes only between frames. Scenes queue commands (change, push,
// call, return) each paired with a queued transition; the queue is applied at the start of the next Update,
// before any scene runs, so no scene deletes itself or its successor while its own code is on the stack.
// A stacked scene either still exists, suspended (left by a call), or is made again from its id (left by a
// push).

#include <cstdint>
#include <vector>

#include "gamebase/task_control_with_trans.h"

namespace VuskGameSDK4th::GameBase {

enum SceneCommandKind : int32_t {
  kSceneChange = 0,
  kScenePush = 1,
  kSceneCall = 2,
  kSceneReturn = 3,
  kSceneStartTransition = 5,
};

struct SceneCommand {
  int32_t kind = 0;
  std::vector<int32_t> ids;
  int32_t transType = 0;
  int32_t transFrames = 0;
};

struct SceneStackEntry {
  int32_t id = 0;
  bool suspended = false;  // the scene still exists and is only resumed on return
  // The id a suspended scene is held under while it waits, so that the scene called over it may have the
  // same id (a script scene calling another script scene).
  int32_t heldId = 0;
};

class CSceneTaskControl : public ITask {
 public:
  CSceneTaskControl();
  /// Tests hand in the inner container (with a transiter of their own); the control owns it.
  explicit CSceneTaskControl(CTaskControlWithTrans* inner);
  ~CSceneTaskControl() override;
  CSceneTaskControl(const CSceneTaskControl&) = delete;
  CSceneTaskControl& operator=(const CSceneTaskControl&) = delete;

  void Initialize() override {}
  void Update() override;
  void Draw() override { m_pInner->Draw(); }
  void Restore() override { m_pInner->Restore(); }
  void Suspend() override { m_pInner->Suspend(); }
  void Resume() override { m_pInner->Resume(); }
  void Finalize() override {}
  void DrawCapture() override { m_pInner->DrawCapture(); }

  bool BeginMotionBlur(int strength) { return m_pInner->BeginMotionBlur(strength); }
  void EndMotionBlur(int frames) { m_pInner->EndMotionBlur(frames); }
  void StopMotionBlur() { m_pInner->StopMotionBlur(); }
  bool IsMotionBlur() const { return m_pInner->IsMotionBlur(); }

  void SetTaskFactory(ITaskFactory* factory) { m_pFactory = factory; }
  void SetTransFactory(ITrans3DFactory* factory) { m_pInner->SetTransFactory(factory); }

  void ChangeScene(int id);
  void PushScene(int id);
  void CallScene(int id);
  void ReturnScene();
  /// One push of the n ids, the newest last: ids[n-1] becomes current and returns give the others back
  /// from ids[n-2] down to ids[0]. This is how a saved scene stack comes back.
  void PushScenes(int n, const int* ids);
  bool StartTransition(int type, int frames);
  void ClearCommands() { m_Commands.clear(); }
  void ClearStack();
  bool IsBusy() const { return m_pInner->IsTransition() || m_bBusy; }
  /// Whether a change, push, call or return waits for the next Update: the scene on screen is about to go.
  bool HasSceneCommand() const;
  int GetSceneId() const { return m_SceneId; }

  /// The scenes to return to, bottom first (for tests and diagnosis).
  const std::vector<SceneStackEntry>& GetStack() const { return m_Stack; }
  CTaskControlWithTrans* GetInner() { return m_pInner; }

 private:
  void _ProcessCommands();
  void _Create(int id);
  /// Stacks the current scene as suspended, held under an id of its stack position.
  void _HoldCurrent();

  ITaskFactory* m_pFactory = nullptr;
  CTaskControlWithTrans* m_pInner;
  std::vector<SceneCommand> m_Commands;
  std::vector<SceneStackEntry> m_Stack;
  bool m_bHasCurrent = false;
  int32_t m_SceneId = 0;
  bool m_bBusy = false;
};

}  // namespace VuskGameSDK4th::GameBase
