#pragma once
// The task container behind every scene change. It keeps the current set of tasks, which runs, and while a
// screen transition plays the old set, which shows the screen as it was. Changes made through the
// operations ending in Next wait for the next transition, so one transition shows the whole change; the
// others act at once. Both sets are drawn into the transiter's two scene pictures and blended with a
// progress that runs from 0 to 1024 over the transition's frames; the screen motion blur rides on top.
//
// An entry lives as long as one of the old, current, pending or removal sets refers to it; the tidy step at
// the start and end of every Update and Draw finalizes and releases the entries no set holds any more.

#include <cstdint>
#include <vector>

#include "base/math/linear_counter.h"
#include "gamebase/task_control.h"
#include "graphics/transition/motion_blur3d.h"
#include "graphics/transition/transiter3d.h"

namespace VuskGameSDK4th::GameBase {

using Base::Graphics::Graphics3D::ITrans3DFactory;
using Base::Graphics::Graphics3D::ITransiter3D;

struct TransTaskEntry : TaskEntry {
  int32_t refCount = 0;  // how many sets hold the entry
  // How often each set holds it (their sum is refCount); membership tests need no search.
  int32_t inOld = 0, inCurrent = 0, inPending = 0, inRemoval = 0;
};

/// One change of one entry waiting for a transition.
struct TaskChangeRequest {
  TransTaskEntry* entry = nullptr;
  int32_t suspendDelta = 0;
  bool setId = false;
  int32_t newId = 0;
};

class CTaskControlWithTrans : public ITask {
 public:
  CTaskControlWithTrans();
  /// Tests hand in a transiter of their own; the container owns it.
  explicit CTaskControlWithTrans(ITransiter3D* transiter);
  ~CTaskControlWithTrans() override;
  CTaskControlWithTrans(const CTaskControlWithTrans&) = delete;
  CTaskControlWithTrans& operator=(const CTaskControlWithTrans&) = delete;

  void Initialize() override {}
  void Update() override;
  void Draw() override;
  void Restore() override;
  void Suspend() override { SuspendAllTask(); }
  void Resume() override { ResumeAllTask(); }
  void Finalize() override {}
  void DrawCapture() override;

  void SetTransFactory(ITrans3DFactory* factory);
  /// Ends everything at once; never from inside a walk of this container.
  void Release();

  bool CreateTaskNext(int kind, int id, ITaskFactory* factory);
  bool AddTaskNext(ITask* task, int id, bool owned);
  bool CreateTask(int kind, int id, ITaskFactory* factory);
  bool AddTask(ITask* task, int id, bool owned);
  void RemoveTask(ITask* task);
  void RemoveTaskById(int id);
  void DetachTask(ITask* task);
  void DetachTaskById(int id);
  void RemoveAllTask();
  void DetachAllTask();
  bool HasTask(ITask* task);
  bool HasTaskById(int id);
  ITask* GetTask(int id);
  bool SetTaskIdNext(ITask* task, int newId);
  bool SetTaskIdNextById(int id, int newId);
  bool SetTaskId(ITask* task, int newId);
  bool SetTaskIdById(int id, int newId);
  /// kNoTaskId when the task is not held.
  int GetTaskId(ITask* task);
  bool SuspendTaskNext(ITask* task);
  bool SuspendTaskNextById(int id);
  bool SuspendAllTaskNext();
  bool SuspendTask(ITask* task);
  bool SuspendTaskById(int id);
  bool SuspendAllTask();
  bool ResumeTaskNext(ITask* task);
  bool ResumeTaskNextById(int id);
  bool ResumeAllTaskNext();
  bool ResumeTask(ITask* task);
  bool ResumeTaskById(int id);
  bool ResumeAllTask();
  bool IsSuspendTask(ITask* task);
  bool IsSuspendTaskById(int id);
  bool SetStopUpdate(ITask* task, bool stop);
  bool SetStopUpdateById(int id, bool stop);
  bool SetStopUpdateAll(bool stop);
  bool SetHide(ITask* task, bool hide);
  bool SetHideById(int id, bool hide);
  bool SetHideAll(bool hide);
  bool IsStopUpdate(ITask* task);
  bool IsStopUpdateById(int id);
  bool IsHide(ITask* task);
  bool IsHideById(int id);
  bool IsEmpty() { return GetTaskCount() == 0; }
  int GetTaskCount();
  int GetTaskIdAt(int n);

  /// False when the transiter could not prepare the transition; the change is made all the same.
  bool StartTransition(int type, int frames);
  void EndTransition();
  bool IsTransition() const { return m_bTransition; }
  /// The type the running (or last) transition was started with.
  int GetTransitionType() const { return m_TransitionType; }
  /// The progress the transition is drawn with (0 to 1024).
  int GetTransitionProgress() const { return m_Progress.GetValue(); }

  bool BeginMotionBlur(int strength);
  void EndMotionBlur(int frames);
  void StopMotionBlur();
  bool IsMotionBlur() const;

  ITransiter3D* GetTransiter() { return m_pTransiter; }

  /// Calls f(id, task) for every task any set holds: the drawn, the pending and, while a transition shows
  /// them, the outgoing ones. Tasks must not change the container from f.
  template <class F>
  void ForEachHeldTask(F f) {
    for (TransTaskEntry* e : m_Owner)
      if (e->refCount > 0) f(e->id, e->task);
  }

 private:
  enum SetKind { kOld, kCurrent, kPending, kRemoval };
  using EntrySet = std::vector<TransTaskEntry*>;

  EntrySet& _Set(SetKind kind);
  static int32_t& _Membership(TransTaskEntry* e, SetKind kind);
  void _Append(SetKind kind, TransTaskEntry* e);
  void _Clear(SetKind kind);
  void _Take(SetKind kind, TransTaskEntry* e);
  bool _Store(ITask* task, ITaskFactory* factory, int id, bool owned, SetKind kind);
  template <class F>
  void _ForEachLive(F f);
  TransTaskEntry* _FindLive(int id);
  TransTaskEntry* _FindLive(ITask* task);
  static bool _IsLive(const TransTaskEntry* e) { return (e->inCurrent > 0 || e->inPending > 0) && e->inRemoval == 0; }
  TaskChangeRequest& _Request(TransTaskEntry* e);
  static TaskChangeRequest* _FindIn(std::vector<TaskChangeRequest>& list, const TransTaskEntry* e);
  void _SuspendNow(TransTaskEntry* e);
  void _ResumeNow(TransTaskEntry* e);
  void _Tidy();
  void _Collect(TransTaskEntry* e);
  static void _SortSet(EntrySet& set);
  void _DrawSet(const EntrySet& set, bool capture);
  static void _ClearScreen();

  std::vector<TransTaskEntry*> m_Owner;
  EntrySet m_Old, m_Current, m_Pending, m_Removal;
  std::vector<TaskChangeRequest> m_Requests, m_InFlight;
  ITransiter3D* m_pTransiter = nullptr;
  bool m_bTransition = false;
  int m_TransitionType = 0;
  Base::Math::CLinearCounter m_Progress;
  Base::Graphics::Graphics3D::CMotionBlur3D m_MotionBlur;
};

}  // namespace VuskGameSDK4th::GameBase
