#include "gamebase/scene_task_control.h"

#include <algorithm>
#include <climits>

namespace VuskGameSDK4th::GameBase {

CSceneTaskControl::CSceneTaskControl() : m_pInner(new CTaskControlWithTrans()) {}

CSceneTaskControl::CSceneTaskControl(CTaskControlWithTrans* inner) : m_pInner(inner) {}

CSceneTaskControl::~CSceneTaskControl() {
  m_pInner->Release();
  m_Commands.clear();
  m_Stack.clear();
  m_bHasCurrent = false;
  m_SceneId = 0;
  m_bBusy = false;
  delete m_pInner;
}

void CSceneTaskControl::Update() {
  _ProcessCommands();
  m_bBusy = false;
  m_pInner->Update();
}

void CSceneTaskControl::ChangeScene(int id) { m_Commands.push_back({kSceneChange, {id}, 0, 0}); }
void CSceneTaskControl::PushScene(int id) { m_Commands.push_back({kScenePush, {id}, 0, 0}); }
void CSceneTaskControl::CallScene(int id) { m_Commands.push_back({kSceneCall, {id}, 0, 0}); }
void CSceneTaskControl::ReturnScene() { m_Commands.push_back({kSceneReturn, {}, 0, 0}); }

void CSceneTaskControl::PushScenes(int n, const int* ids) {
  if (n <= 0 || ids == nullptr) return;
  SceneCommand command{kScenePush, {}, 0, 0};
  for (int i = n - 1; i >= 0; --i) command.ids.push_back(ids[i]);
  m_Commands.push_back(std::move(command));
}

bool CSceneTaskControl::StartTransition(int type, int frames) {
  m_bBusy = true;
  m_Commands.push_back({kSceneStartTransition, {}, type, frames});
  return true;
}

bool CSceneTaskControl::HasSceneCommand() const {
  return std::any_of(m_Commands.begin(), m_Commands.end(),
                     [](const SceneCommand& c) { return c.kind != kSceneStartTransition; });
}

void CSceneTaskControl::ClearStack() {
  for (const SceneStackEntry& s : m_Stack)
    if (s.suspended) m_pInner->DetachTaskById(s.heldId);
  m_Stack.clear();
}

void CSceneTaskControl::_HoldCurrent() {
  // Ids from the bottom of the range up, one per stack position, are the held ones: no owner gives its
  // scenes ids there (the game's are small, the script frame's user scenes are the negated user ids).
  const int32_t held = INT32_MIN + 1 + static_cast<int32_t>(m_Stack.size());
  m_pInner->SuspendTaskNextById(m_SceneId);
  m_pInner->SetTaskIdById(m_SceneId, held);
  m_Stack.push_back({m_SceneId, true, held});
}

void CSceneTaskControl::_Create(int id) {
  m_SceneId = id;
  m_bHasCurrent = true;
  // An id the factory does not know leaves no scene running; the id is kept all the same.
  m_pInner->CreateTaskNext(id, id, m_pFactory);
}

void CSceneTaskControl::_ProcessCommands() {
  // Commands queued while these are applied (by a scene's Initialize) wait for the next frame.
  std::vector<SceneCommand> commands;
  commands.swap(m_Commands);
  for (const SceneCommand& c : commands) {
    switch (c.kind) {
      case kSceneChange:
        if (c.ids.empty()) break;
        if (m_bHasCurrent) m_pInner->RemoveTaskById(m_SceneId);
        _Create(c.ids.front());
        break;
      case kScenePush:
        if (c.ids.empty()) break;
        if (c.ids.size() == 1) {
          if (m_bHasCurrent) {
            m_Stack.push_back({m_SceneId, false, 0});
            m_pInner->RemoveTaskById(m_SceneId);
          }
          _Create(c.ids.front());
        } else {
          // A saved stack coming back (ids newest first): the scene on screen gives way to it and is not
          // stacked, so the stack holds exactly the saved scenes and returns give them back newest first.
          if (m_bHasCurrent) m_pInner->RemoveTaskById(m_SceneId);
          for (size_t i = c.ids.size() - 1; i >= 1; --i) m_Stack.push_back({c.ids[i], false, 0});
          _Create(c.ids.front());
        }
        break;
      case kSceneCall:
        if (c.ids.empty()) break;
        if (m_bHasCurrent) _HoldCurrent();
        for (size_t i = 0; i + 1 < c.ids.size(); ++i) m_Stack.push_back({c.ids[i], false, 0});
        _Create(c.ids.back());
        break;
      case kSceneReturn:
        if (m_bHasCurrent) m_pInner->RemoveTaskById(m_SceneId);
        if (m_Stack.empty()) {
          m_bHasCurrent = false;
          break;
        }
        {
          const SceneStackEntry top = m_Stack.back();
          m_Stack.pop_back();
          m_SceneId = top.id;
          m_bHasCurrent = true;
          if (top.suspended) {
            // The returning scene has left the live sets, so the caller takes its own id back at once.
            m_pInner->ResumeTaskNextById(top.heldId);
            m_pInner->SetTaskIdById(top.heldId, top.id);
          } else
            m_pInner->CreateTaskNext(top.id, top.id, m_pFactory);
        }
        break;
      case kSceneStartTransition:
        m_pInner->StartTransition(c.transType, c.transFrames);
        break;
      default:
        break;
    }
  }
}

}  // namespace VuskGameSDK4th::GameBase
