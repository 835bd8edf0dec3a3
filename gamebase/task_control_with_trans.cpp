#include "gamebase/task_control_with_trans.h"

#include <algorithm>

#include "graphics/graphics3d/d3d_device.h"
#include "graphics/graphics3d/d3d_device_reference.h"

namespace VuskGameSDK4th::GameBase {

using Base::Graphics::Graphics3D::CD3DDevice;
using Base::Graphics::Graphics3D::CD3DDeviceReference;
using Base::Graphics::Graphics3D::CTransiter3D;

namespace {

constexpr int32_t kProgressEnd = 1024;
constexpr uint32_t kSceneClear = 0xFF000000;

bool HigherIdFirst(const TaskEntry* a, const TaskEntry* b) { return a->id > b->id; }

// A suspend count after a change. More resumes than suspends leave it at 0, not below: a count below 0
// would keep the task from running and drawing while it reports itself not suspended.
int32_t Applied(int32_t count, int32_t delta) { return std::max(count + delta, 0); }

}  // namespace

CTaskControlWithTrans::CTaskControlWithTrans() : m_pTransiter(new CTransiter3D()) {}

CTaskControlWithTrans::CTaskControlWithTrans(ITransiter3D* transiter) : m_pTransiter(transiter) {}

CTaskControlWithTrans::~CTaskControlWithTrans() {
  Release();
  if (m_pTransiter != nullptr) {
    m_pTransiter->Release();
    delete m_pTransiter;
  }
}

void CTaskControlWithTrans::SetTransFactory(ITrans3DFactory* factory) {
  if (m_pTransiter != nullptr) m_pTransiter->SetFactory(factory);
}

// ---- sets ----------------------------------------------------------------------------------------------

CTaskControlWithTrans::EntrySet& CTaskControlWithTrans::_Set(SetKind kind) {
  switch (kind) {
    case kOld: return m_Old;
    case kCurrent: return m_Current;
    case kPending: return m_Pending;
    default: return m_Removal;
  }
}

int32_t& CTaskControlWithTrans::_Membership(TransTaskEntry* e, SetKind kind) {
  switch (kind) {
    case kOld: return e->inOld;
    case kCurrent: return e->inCurrent;
    case kPending: return e->inPending;
    default: return e->inRemoval;
  }
}

void CTaskControlWithTrans::_Append(SetKind kind, TransTaskEntry* e) {
  _Set(kind).push_back(e);
  ++_Membership(e, kind);
  ++e->refCount;
}

void CTaskControlWithTrans::_Clear(SetKind kind) {
  EntrySet& set = _Set(kind);
  for (TransTaskEntry* e : set) {
    --_Membership(e, kind);
    --e->refCount;
  }
  set.clear();
}

void CTaskControlWithTrans::_Take(SetKind kind, TransTaskEntry* e) {
  EntrySet& set = _Set(kind);
  const auto end = std::remove(set.begin(), set.end(), e);
  const auto n = static_cast<int32_t>(set.end() - end);
  set.erase(end, set.end());
  _Membership(e, kind) -= n;
  e->refCount -= n;
}

void CTaskControlWithTrans::_SortSet(EntrySet& set) {
  if (!std::is_sorted(set.begin(), set.end(), HigherIdFirst))
    std::stable_sort(set.begin(), set.end(), HigherIdFirst);
}

template <class F>
void CTaskControlWithTrans::_ForEachLive(F f) {
  for (size_t i = 0; i < m_Current.size(); ++i)
    if (_IsLive(m_Current[i])) f(m_Current[i]);
  for (size_t i = 0; i < m_Pending.size(); ++i)
    if (_IsLive(m_Pending[i])) f(m_Pending[i]);
}

TransTaskEntry* CTaskControlWithTrans::_FindLive(int id) {
  for (TransTaskEntry* e : m_Current)
    if (e->id == id && _IsLive(e)) return e;
  for (TransTaskEntry* e : m_Pending)
    if (e->id == id && _IsLive(e)) return e;
  return nullptr;
}

TransTaskEntry* CTaskControlWithTrans::_FindLive(ITask* task) {
  if (task == nullptr) return nullptr;
  for (TransTaskEntry* e : m_Current)
    if (e->task == task && _IsLive(e)) return e;
  for (TransTaskEntry* e : m_Pending)
    if (e->task == task && _IsLive(e)) return e;
  return nullptr;
}

// ---- collecting ----------------------------------------------------------------------------------------

void CTaskControlWithTrans::_Collect(TransTaskEntry* e) {
  // A request must not outlive its entry: a later entry at the same address would inherit it.
  for (auto* list : {&m_Requests, &m_InFlight})
    list->erase(std::remove_if(list->begin(), list->end(), [e](const TaskChangeRequest& r) { return r.entry == e; }),
                list->end());
  e->task->Finalize();
  if (e->owned) {
    if (e->factory != nullptr)
      e->factory->ReleaseTask(e->task);
    else
      delete e->task;
  }
  delete e;
}

void CTaskControlWithTrans::_Tidy() {
  _SortSet(m_Old);
  _SortSet(m_Current);
  // The unreferenced entries leave the owner list before their tasks hear of it, so that tasks stored from
  // a Finalize or a destructor join a consistent list.
  std::vector<TransTaskEntry*> gone;
  size_t kept = 0;
  for (TransTaskEntry* e : m_Owner) {
    if (e->refCount <= 0)
      gone.push_back(e);
    else
      m_Owner[kept++] = e;
  }
  if (gone.empty()) return;
  m_Owner.resize(kept);
  for (TransTaskEntry* e : gone) _Collect(e);
}

void CTaskControlWithTrans::Release() {
  m_MotionBlur.Stop();
  EndTransition();
  for (SetKind kind : {kOld, kCurrent, kPending, kRemoval}) _Clear(kind);
  m_Requests.clear();
  m_InFlight.clear();
  // Tasks that store others while they are finalized leave those to the next round.
  while (!m_Owner.empty()) {
    std::vector<TransTaskEntry*> gone;
    gone.swap(m_Owner);
    for (TransTaskEntry* e : gone) _Collect(e);
    for (SetKind kind : {kOld, kCurrent, kPending, kRemoval}) _Clear(kind);
  }
}

// ---- storing and removing ------------------------------------------------------------------------------

bool CTaskControlWithTrans::_Store(ITask* task, ITaskFactory* factory, int id, bool owned, SetKind kind) {
  auto* e = new TransTaskEntry;
  e->task = task;
  e->factory = factory;
  e->id = id;
  e->owned = owned;
  m_Owner.push_back(e);
  // Held while it initializes: a task that draws the container from its Initialize (a scene that captures
  // the screen) runs a tidy step, which must not collect the entry whose Initialize is still running.
  ++e->refCount;
  task->Initialize();
  --e->refCount;
  _Append(kind, e);
  return true;
}

bool CTaskControlWithTrans::CreateTaskNext(int kind, int id, ITaskFactory* factory) {
  if (factory == nullptr || _FindLive(id) != nullptr) return false;
  ITask* task = factory->CreateTask(kind);
  return task != nullptr && _Store(task, factory, id, true, kPending);
}

bool CTaskControlWithTrans::AddTaskNext(ITask* task, int id, bool owned) {
  if (task == nullptr || _FindLive(id) != nullptr) return false;
  return _Store(task, nullptr, id, owned, kPending);
}

bool CTaskControlWithTrans::CreateTask(int kind, int id, ITaskFactory* factory) {
  if (factory == nullptr || _FindLive(id) != nullptr) return false;
  ITask* task = factory->CreateTask(kind);
  return task != nullptr && _Store(task, factory, id, true, kCurrent);
}

bool CTaskControlWithTrans::AddTask(ITask* task, int id, bool owned) {
  if (task == nullptr || _FindLive(id) != nullptr) return false;
  return _Store(task, nullptr, id, owned, kCurrent);
}

void CTaskControlWithTrans::RemoveTask(ITask* task) {
  std::vector<TransTaskEntry*> matches;
  _ForEachLive([&](TransTaskEntry* e) {
    if (e->task == task) matches.push_back(e);
  });
  for (TransTaskEntry* e : matches) _Append(kRemoval, e);
}

void CTaskControlWithTrans::RemoveTaskById(int id) {
  std::vector<TransTaskEntry*> matches;
  _ForEachLive([&](TransTaskEntry* e) {
    if (e->id == id) matches.push_back(e);
  });
  for (TransTaskEntry* e : matches) _Append(kRemoval, e);
}

void CTaskControlWithTrans::RemoveAllTask() {
  std::vector<TransTaskEntry*> all(m_Current);
  all.insert(all.end(), m_Pending.begin(), m_Pending.end());
  for (TransTaskEntry* e : all)
    if (e->inRemoval == 0) _Append(kRemoval, e);
}

void CTaskControlWithTrans::DetachTask(ITask* task) {
  TransTaskEntry* e;
  while ((e = _FindLive(task)) != nullptr) {
    _Take(kCurrent, e);
    _Take(kPending, e);
  }
}

void CTaskControlWithTrans::DetachTaskById(int id) {
  TransTaskEntry* e;
  while ((e = _FindLive(id)) != nullptr) {
    _Take(kCurrent, e);
    _Take(kPending, e);
  }
}

void CTaskControlWithTrans::DetachAllTask() {
  _Clear(kCurrent);
  _Clear(kPending);
}

bool CTaskControlWithTrans::HasTask(ITask* task) { return _FindLive(task) != nullptr; }
bool CTaskControlWithTrans::HasTaskById(int id) { return _FindLive(id) != nullptr; }

ITask* CTaskControlWithTrans::GetTask(int id) {
  TransTaskEntry* e = _FindLive(id);
  return e ? e->task : nullptr;
}

int CTaskControlWithTrans::GetTaskId(ITask* task) {
  TransTaskEntry* e = _FindLive(task);
  return e ? e->id : kNoTaskId;
}

// ---- requests ------------------------------------------------------------------------------------------

TaskChangeRequest* CTaskControlWithTrans::_FindIn(std::vector<TaskChangeRequest>& list, const TransTaskEntry* e) {
  for (TaskChangeRequest& r : list)
    if (r.entry == e) return &r;
  return nullptr;
}

TaskChangeRequest& CTaskControlWithTrans::_Request(TransTaskEntry* e) {
  if (TaskChangeRequest* r = _FindIn(m_Requests, e)) return *r;
  m_Requests.push_back({e, 0, false, 0});
  return m_Requests.back();
}

bool CTaskControlWithTrans::SetTaskIdNext(ITask* task, int newId) {
  _ForEachLive([&](TransTaskEntry* e) {
    if (e->task != task) return;
    TaskChangeRequest& r = _Request(e);
    r.setId = true;
    r.newId = newId;
  });
  return true;
}

bool CTaskControlWithTrans::SetTaskIdNextById(int id, int newId) {
  _ForEachLive([&](TransTaskEntry* e) {
    if (e->id != id) return;
    TaskChangeRequest& r = _Request(e);
    r.setId = true;
    r.newId = newId;
  });
  return true;
}

bool CTaskControlWithTrans::SetTaskId(ITask* task, int newId) {
  _ForEachLive([&](TransTaskEntry* e) {
    if (e->task == task) e->id = newId;
  });
  return true;
}

bool CTaskControlWithTrans::SetTaskIdById(int id, int newId) {
  std::vector<TransTaskEntry*> matches;
  _ForEachLive([&](TransTaskEntry* e) {
    if (e->id == id) matches.push_back(e);
  });
  for (TransTaskEntry* e : matches) e->id = newId;
  return true;
}

bool CTaskControlWithTrans::SuspendTaskNext(ITask* task) {
  _ForEachLive([&](TransTaskEntry* e) {
    if (e->task == task) _Request(e).suspendDelta += 1;
  });
  return true;
}

bool CTaskControlWithTrans::SuspendTaskNextById(int id) {
  _ForEachLive([&](TransTaskEntry* e) {
    if (e->id == id) _Request(e).suspendDelta += 1;
  });
  return true;
}

bool CTaskControlWithTrans::SuspendAllTaskNext() {
  _ForEachLive([&](TransTaskEntry* e) { _Request(e).suspendDelta += 1; });
  return true;
}

bool CTaskControlWithTrans::ResumeTaskNext(ITask* task) {
  _ForEachLive([&](TransTaskEntry* e) {
    if (e->task == task) _Request(e).suspendDelta -= 1;
  });
  return true;
}

bool CTaskControlWithTrans::ResumeTaskNextById(int id) {
  _ForEachLive([&](TransTaskEntry* e) {
    if (e->id == id) _Request(e).suspendDelta -= 1;
  });
  return true;
}

bool CTaskControlWithTrans::ResumeAllTaskNext() {
  _ForEachLive([&](TransTaskEntry* e) { _Request(e).suspendDelta -= 1; });
  return true;
}

// ---- immediate suspension and flags --------------------------------------------------------------------

void CTaskControlWithTrans::_SuspendNow(TransTaskEntry* e) {
  if (++e->suspendCount == 1) e->task->Suspend();
}

void CTaskControlWithTrans::_ResumeNow(TransTaskEntry* e) {
  if (e->suspendCount == 0) return;
  if (--e->suspendCount == 0) e->task->Resume();
}

// The matches are gathered first: a task's Suspend or Resume may change the sets.
#define ENGINE_FOR_MATCHES(cond, action)                                   \
  do {                                                                     \
    std::vector<TransTaskEntry*> matches;                                  \
    _ForEachLive([&](TransTaskEntry* e) {                                  \
      if (cond) matches.push_back(e);                                      \
    });                                                                    \
    for (TransTaskEntry* e : matches) action;                              \
  } while (0)

bool CTaskControlWithTrans::SuspendTask(ITask* task) {
  ENGINE_FOR_MATCHES(e->task == task, _SuspendNow(e));
  return true;
}
bool CTaskControlWithTrans::SuspendTaskById(int id) {
  ENGINE_FOR_MATCHES(e->id == id, _SuspendNow(e));
  return true;
}
bool CTaskControlWithTrans::SuspendAllTask() {
  ENGINE_FOR_MATCHES(true, _SuspendNow(e));
  return true;
}
bool CTaskControlWithTrans::ResumeTask(ITask* task) {
  ENGINE_FOR_MATCHES(e->task == task, _ResumeNow(e));
  return true;
}
bool CTaskControlWithTrans::ResumeTaskById(int id) {
  ENGINE_FOR_MATCHES(e->id == id, _ResumeNow(e));
  return true;
}
bool CTaskControlWithTrans::ResumeAllTask() {
  ENGINE_FOR_MATCHES(true, _ResumeNow(e));
  return true;
}
bool CTaskControlWithTrans::SetStopUpdate(ITask* task, bool stop) {
  ENGINE_FOR_MATCHES(e->task == task, e->stopUpdate = stop);
  return true;
}
bool CTaskControlWithTrans::SetStopUpdateById(int id, bool stop) {
  ENGINE_FOR_MATCHES(e->id == id, e->stopUpdate = stop);
  return true;
}
bool CTaskControlWithTrans::SetStopUpdateAll(bool stop) {
  ENGINE_FOR_MATCHES(true, e->stopUpdate = stop);
  return true;
}
bool CTaskControlWithTrans::SetHide(ITask* task, bool hide) {
  ENGINE_FOR_MATCHES(e->task == task, e->hide = hide);
  return true;
}
bool CTaskControlWithTrans::SetHideById(int id, bool hide) {
  ENGINE_FOR_MATCHES(e->id == id, e->hide = hide);
  return true;
}
bool CTaskControlWithTrans::SetHideAll(bool hide) {
  ENGINE_FOR_MATCHES(true, e->hide = hide);
  return true;
}

#undef ENGINE_FOR_MATCHES

bool CTaskControlWithTrans::IsStopUpdate(ITask* task) {
  bool any = false;
  _ForEachLive([&](TransTaskEntry* e) { any |= e->task == task && e->stopUpdate; });
  return any;
}
bool CTaskControlWithTrans::IsStopUpdateById(int id) {
  bool any = false;
  _ForEachLive([&](TransTaskEntry* e) { any |= e->id == id && e->stopUpdate; });
  return any;
}
bool CTaskControlWithTrans::IsHide(ITask* task) {
  bool any = false;
  _ForEachLive([&](TransTaskEntry* e) { any |= e->task == task && e->hide; });
  return any;
}
bool CTaskControlWithTrans::IsHideById(int id) {
  bool any = false;
  _ForEachLive([&](TransTaskEntry* e) { any |= e->id == id && e->hide; });
  return any;
}

bool CTaskControlWithTrans::IsSuspendTask(ITask* task) {
  TransTaskEntry* e = _FindLive(task);
  if (e == nullptr) return false;
  int32_t sum = e->suspendCount;
  if (TaskChangeRequest* r = _FindIn(m_InFlight, e)) sum += r->suspendDelta;
  if (TaskChangeRequest* r = _FindIn(m_Requests, e)) sum += r->suspendDelta;
  return sum > 0;
}

bool CTaskControlWithTrans::IsSuspendTaskById(int id) {
  TransTaskEntry* e = _FindLive(id);
  return e != nullptr && IsSuspendTask(e->task);
}

int CTaskControlWithTrans::GetTaskCount() {
  int n = 0;
  _ForEachLive([&n](TransTaskEntry*) { ++n; });
  return n;
}

int CTaskControlWithTrans::GetTaskIdAt(int n) {
  if (n < 0) return kNoTaskId;
  int i = 0;
  int found = kNoTaskId;
  _ForEachLive([&](TransTaskEntry* e) {
    if (i++ == n) found = e->id;
  });
  return found;
}

// ---- transitions ---------------------------------------------------------------------------------------

bool CTaskControlWithTrans::StartTransition(int type, int frames) {
  if (m_bTransition) EndTransition();
  _Clear(kOld);
  for (TransTaskEntry* e : m_Current) _Append(kOld, e);
  _Clear(kCurrent);
  for (TransTaskEntry* e : m_Old)
    if (e->inRemoval == 0) _Append(kCurrent, e);
  for (TransTaskEntry* e : m_Pending)
    if (e->inRemoval == 0) _Append(kCurrent, e);
  _Clear(kPending);
  _Clear(kRemoval);
  m_InFlight.swap(m_Requests);
  m_Requests.clear();
  // A resumed task runs during the transition; its count changes when the transition ends.
  std::vector<TransTaskEntry*> resumed;
  for (TransTaskEntry* e : m_Current) {
    const TaskChangeRequest* r = _FindIn(m_InFlight, e);
    if (r != nullptr && r->suspendDelta != 0 && e->suspendCount > 0 && e->suspendCount + r->suspendDelta < 1)
      resumed.push_back(e);
  }
  for (TransTaskEntry* e : resumed) e->task->Resume();
  m_bTransition = true;
  m_TransitionType = type;
  m_Progress.Init(0, kProgressEnd, frames);
  if (m_pTransiter == nullptr || !m_pTransiter->Create(type)) {
    EndTransition();
    return false;
  }
  return true;
}

void CTaskControlWithTrans::EndTransition() {
  if (!m_bTransition) return;
  m_bTransition = false;
  if (m_pTransiter != nullptr) m_pTransiter->Release();
  _Clear(kOld);
  std::vector<TransTaskEntry*> suspended;
  for (TransTaskEntry* e : m_Current) {
    const TaskChangeRequest* r = _FindIn(m_InFlight, e);
    if (r == nullptr) continue;
    if (r->setId) e->id = r->newId;
    if (r->suspendDelta != 0) {
      const int32_t before = e->suspendCount;
      e->suspendCount = Applied(e->suspendCount, r->suspendDelta);
      if (before <= 0 && e->suspendCount > 0) suspended.push_back(e);
    }
  }
  m_InFlight.clear();
  for (TransTaskEntry* e : suspended) e->task->Suspend();
}

// ---- walks ---------------------------------------------------------------------------------------------

void CTaskControlWithTrans::Update() {
  _Tidy();
  m_MotionBlur.Update();
  if (!m_bTransition) {
    const EntrySet walk(m_Current);
    for (TransTaskEntry* e : walk)
      if (!e->stopUpdate && e->suspendCount == 0) e->task->Update();
  } else {
    EntrySet walk(m_Current);
    for (TransTaskEntry* e : m_Old)
      if (e->inCurrent == 0) walk.push_back(e);
    std::stable_sort(walk.begin(), walk.end(), HigherIdFirst);
    // Each entry's in-flight delta is read before the walk: tasks may queue requests as they run.
    std::vector<int32_t> deltas(walk.size(), 0);
    for (size_t i = 0; i < walk.size(); ++i)
      if (const TaskChangeRequest* r = _FindIn(m_InFlight, walk[i])) deltas[i] = r->suspendDelta;
    for (size_t i = 0; i < walk.size(); ++i) {
      TransTaskEntry* e = walk[i];
      if (e->stopUpdate) continue;
      const bool runs = deltas[i] < 0 ? Applied(e->suspendCount, deltas[i]) == 0 : e->suspendCount == 0;
      if (runs) e->task->Update();
    }
    m_Progress.Next();
    if (m_Progress.IsEnd()) EndTransition();
  }
  _Tidy();
}

void CTaskControlWithTrans::_DrawSet(const EntrySet& set, bool capture) {
  for (size_t i = set.size(); i-- > 0;) {
    TransTaskEntry* e = set[i];
    if (e->hide || e->suspendCount != 0) continue;
    if (capture)
      e->task->DrawCapture();
    else
      e->task->Draw();
  }
}

void CTaskControlWithTrans::_ClearScreen() {
  // The calling thread's window; a window without a device is simply not cleared.
  CD3DDeviceReference reference;
  if (CD3DDevice* device = reference.GetD3DDevice()) device->ClearTarget(kSceneClear);
}

void CTaskControlWithTrans::Draw() {
  _Tidy();
  _ClearScreen();
  if (!m_bTransition) {
    _DrawSet(EntrySet(m_Current), false);
  } else {
    // The target the old scene goes to is already clear: the back buffer was cleared above, and a render
    // texture the transiter sets is cleared as it is set. Only a failed redirection may leave a texture as
    // it was.
    if (!m_pTransiter->BeginOldScene()) _ClearScreen();
    _DrawSet(EntrySet(m_Old), false);
    m_pTransiter->EndOldScene();
    m_pTransiter->BeginNewScene();
    _ClearScreen();
    // The incoming picture already shows what the transition's end will apply.
    struct Saved {
      TransTaskEntry* entry;
      int32_t id, count;
    };
    std::vector<Saved> saved;
    EntrySet incoming(m_Current);
    for (TransTaskEntry* e : incoming) {
      const TaskChangeRequest* r = _FindIn(m_InFlight, e);
      if (r == nullptr) continue;
      saved.push_back({e, e->id, e->suspendCount});
      if (r->setId) e->id = r->newId;
      e->suspendCount = Applied(e->suspendCount, r->suspendDelta);
    }
    std::stable_sort(incoming.begin(), incoming.end(), HigherIdFirst);
    _DrawSet(incoming, false);
    for (const Saved& s : saved) {
      s.entry->id = s.id;
      s.entry->suspendCount = s.count;
    }
    m_pTransiter->EndNewScene();
    m_pTransiter->Draw(m_Progress.GetValue());
  }
  m_MotionBlur.Draw();
  _Tidy();
}

void CTaskControlWithTrans::DrawCapture() {
  _Tidy();
  _DrawSet(EntrySet(m_Current), true);
  _Tidy();
}

void CTaskControlWithTrans::Restore() {
  for (size_t i = 0; i < m_Owner.size(); ++i) m_Owner[i]->task->Restore();
}

// ---- motion blur ---------------------------------------------------------------------------------------

bool CTaskControlWithTrans::BeginMotionBlur(int strength) {
  m_MotionBlur.Start(strength);
  return true;
}
void CTaskControlWithTrans::EndMotionBlur(int frames) { m_MotionBlur.FadeOut(frames); }
void CTaskControlWithTrans::StopMotionBlur() { m_MotionBlur.Stop(); }
bool CTaskControlWithTrans::IsMotionBlur() const { return m_MotionBlur.IsActive(); }

}  // namespace VuskGameSDK4th::GameBase
