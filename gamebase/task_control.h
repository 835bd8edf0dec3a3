#pragma once
// The plain task container: an id-keyed set of tasks that is itself a task. Tasks are updated from the
// highest id down and drawn from the lowest up, so a higher id ends on top. Tasks may call any operation of
// their container while it walks them: stores made during a walk wait in a pending list, removals only
// finalize and flag the entry, and both are settled by the flush that runs once no walk is left.

#include <cstdint>
#include <vector>

#include "gamebase/task.h"

namespace VuskGameSDK4th::GameBase {

/// One held task and its per-container state.
struct TaskEntry {
  ITask* task = nullptr;
  ITaskFactory* factory = nullptr;  // null: added ready-made
  int32_t id = 0;
  bool stopUpdate = false;
  bool hide = false;
  int32_t suspendCount = 0;
  bool removed = false;  // finalized, waiting for the flush; invisible to every operation
  bool owned = false;    // released by the container when the entry goes
};

/// The id every "not found" answer of an index lookup gives.
constexpr int32_t kNoTaskId = INT32_MIN;

class CTaskControl : public ITask {
 public:
  CTaskControl() = default;
  CTaskControl(const CTaskControl&) = delete;
  CTaskControl& operator=(const CTaskControl&) = delete;

  void Initialize() override {}
  void Update() override;
  void Draw() override;
  void Restore() override;
  void Suspend() override { SuspendAllTask(); }
  void Resume() override { ResumeAllTask(); }
  void Finalize() override {}
  void DrawCapture() override;
  ~CTaskControl() override;

  virtual void Release() { RemoveAllTask(); }
  virtual bool CreateTask(int kind, int id, ITaskFactory* factory);
  virtual bool AddTask(ITask* task, int id, bool owned);
  virtual void RemoveTask(ITask* task);
  virtual void RemoveTaskById(int id);
  virtual void RemoveAllTask();
  virtual bool HasTask(ITask* task);
  virtual bool HasTaskById(int id);
  virtual ITask* GetTask(int id);
  virtual bool SetTaskId(ITask* task, int newId);
  virtual bool SetTaskIdById(int id, int newId);
  /// 0 when the task is not held.
  virtual int GetTaskId(ITask* task);
  virtual bool SuspendTask(ITask* task);
  virtual bool SuspendTaskById(int id);
  virtual bool SuspendAllTask();
  virtual bool ResumeTask(ITask* task);
  virtual bool ResumeTaskById(int id);
  virtual bool ResumeAllTask();
  virtual bool IsSuspendTask(ITask* task);
  virtual bool IsSuspendTaskById(int id);
  virtual bool SetStopUpdate(ITask* task, bool stop);
  virtual bool SetStopUpdateById(int id, bool stop);
  virtual bool SetStopUpdateAll(bool stop);
  virtual bool SetHide(ITask* task, bool hide);
  virtual bool SetHideById(int id, bool hide);
  virtual bool SetHideAll(bool hide);
  virtual bool IsStopUpdate(ITask* task);
  virtual bool IsStopUpdateById(int id);
  virtual bool IsHide(ITask* task);
  virtual bool IsHideById(int id);
  virtual bool IsEmpty() { return GetTaskCount() == 0; }
  virtual int GetTaskCount();
  /// The id of the n-th live entry (listed ones in their order, then pending ones), or kNoTaskId.
  virtual int GetTaskIdAt(int n);
  virtual bool Disown(ITask* task);
  virtual bool DisownById(int id);
  virtual bool IsOwned(ITask* task);
  virtual bool IsOwnedById(int id);

 private:
  TaskEntry* _Find(int id);
  TaskEntry* _Find(ITask* task);
  bool _Store(ITask* task, ITaskFactory* factory, int id, bool owned);
  void _Remove(TaskEntry* entry);
  bool _Suspend(TaskEntry* entry);
  bool _Resume(TaskEntry* entry);
  void _Flush();
  void _Sort();
  static void _ReleaseTask(TaskEntry* entry);
  template <class F>
  void _ForEachLive(F f);

  std::vector<TaskEntry*> m_Entries;  // descending id
  std::vector<TaskEntry*> m_Pending;  // stored during a walk, in order of coming
  int32_t m_Depth = 0;
};

}  // namespace VuskGameSDK4th::GameBase
