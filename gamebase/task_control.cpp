#include "gamebase/task_control.h"

#include <algorithm>

namespace VuskGameSDK4th::GameBase {

namespace {

bool HigherIdFirst(const TaskEntry* a, const TaskEntry* b) { return a->id > b->id; }

// Raises the walk depth for the life of a walk.
class DepthGuard {
 public:
  explicit DepthGuard(int32_t& depth) : m_Depth(depth) { ++m_Depth; }
  ~DepthGuard() { --m_Depth; }

 private:
  int32_t& m_Depth;
};

}  // namespace

CTaskControl::~CTaskControl() {
  // Destroyed from outside any walk: whatever depth was left counts for nothing now.
  m_Depth = 0;
  RemoveAllTask();
  // Whatever a finalizing task stored on its way out is let go as well.
  while (!m_Entries.empty() || !m_Pending.empty()) RemoveAllTask();
}

// ---- lookups -------------------------------------------------------------------------------------------

TaskEntry* CTaskControl::_Find(int id) {
  for (TaskEntry* e : m_Entries)
    if (!e->removed && e->id == id) return e;
  for (TaskEntry* e : m_Pending)
    if (!e->removed && e->id == id) return e;
  return nullptr;
}

TaskEntry* CTaskControl::_Find(ITask* task) {
  if (task == nullptr) return nullptr;
  for (TaskEntry* e : m_Entries)
    if (!e->removed && e->task == task) return e;
  for (TaskEntry* e : m_Pending)
    if (!e->removed && e->task == task) return e;
  return nullptr;
}

template <class F>
void CTaskControl::_ForEachLive(F f) {
  // Index walks: a task called from here may store more entries (they go to the pending list) and the
  // walk takes them in as it comes to them.
  for (size_t i = 0; i < m_Entries.size(); ++i)
    if (!m_Entries[i]->removed) f(m_Entries[i]);
  for (size_t i = 0; i < m_Pending.size(); ++i)
    if (!m_Pending[i]->removed) f(m_Pending[i]);
}

// ---- deferred work -------------------------------------------------------------------------------------

void CTaskControl::_ReleaseTask(TaskEntry* entry) {
  if (!entry->owned) return;
  if (entry->factory != nullptr)
    entry->factory->ReleaseTask(entry->task);
  else
    delete entry->task;
}

void CTaskControl::_Sort() {
  if (m_Depth != 0) return;
  if (!std::is_sorted(m_Entries.begin(), m_Entries.end(), HigherIdFirst))
    std::stable_sort(m_Entries.begin(), m_Entries.end(), HigherIdFirst);
}

void CTaskControl::_Flush() {
  if (m_Depth != 0) return;
  m_Depth = 1;
  if (!m_Pending.empty()) {
    m_Entries.insert(m_Entries.end(), m_Pending.begin(), m_Pending.end());
    m_Pending.clear();
  }
  // Released tasks may store new ones from their destructors; those go to the pending list, so the entry
  // list is only read here until the survivors are moved down.
  size_t kept = 0;
  for (size_t i = 0; i < m_Entries.size(); ++i) {
    TaskEntry* e = m_Entries[i];
    if (e->removed) {
      _ReleaseTask(e);
      delete e;
    } else {
      m_Entries[kept++] = e;
    }
  }
  m_Entries.resize(kept);
  m_Depth = 0;
  _Sort();
}

// ---- walks ---------------------------------------------------------------------------------------------

void CTaskControl::Update() {
  _Flush();
  {
    DepthGuard guard(m_Depth);
    // The entry list neither grows nor shrinks during a walk, so indices stay valid.
    for (size_t i = 0; i < m_Entries.size(); ++i) {
      TaskEntry* e = m_Entries[i];
      if (!e->removed && !e->stopUpdate && e->suspendCount == 0) e->task->Update();
    }
  }
  _Flush();
}

void CTaskControl::Draw() {
  _Flush();
  {
    DepthGuard guard(m_Depth);
    for (size_t i = m_Entries.size(); i-- > 0;) {
      TaskEntry* e = m_Entries[i];
      if (!e->removed && !e->hide && e->suspendCount == 0) e->task->Draw();
    }
  }
  _Flush();
}

void CTaskControl::DrawCapture() {
  _Flush();
  {
    DepthGuard guard(m_Depth);
    for (size_t i = m_Entries.size(); i-- > 0;) {
      TaskEntry* e = m_Entries[i];
      if (!e->removed && !e->hide && e->suspendCount == 0) e->task->DrawCapture();
    }
  }
  _Flush();
}

void CTaskControl::Restore() {
  {
    DepthGuard guard(m_Depth);
    _ForEachLive([](TaskEntry* e) { e->task->Restore(); });
  }
  _Flush();
}

// ---- storing -------------------------------------------------------------------------------------------

bool CTaskControl::_Store(ITask* task, ITaskFactory* factory, int id, bool owned) {
  TaskEntry* entry = new TaskEntry;
  entry->task = task;
  entry->factory = factory;
  entry->id = id;
  entry->owned = owned;
  if (m_Depth > 0) {
    m_Pending.push_back(entry);
  } else {
    // The list is sorted out of a walk: the new entry goes straight to its place.
    m_Entries.insert(std::upper_bound(m_Entries.begin(), m_Entries.end(), entry, HigherIdFirst), entry);
  }
  task->Initialize();
  return true;
}

bool CTaskControl::AddTask(ITask* task, int id, bool owned) {
  if (task == nullptr || _Find(id) != nullptr) return false;
  return _Store(task, nullptr, id, owned);
}

bool CTaskControl::CreateTask(int kind, int id, ITaskFactory* factory) {
  // Callers always pass a factory; without one there is nothing to make the task with.
  if (factory == nullptr || _Find(id) != nullptr) return false;
  ITask* task = factory->CreateTask(kind);
  if (task == nullptr) return false;
  return _Store(task, factory, id, true);
}

// ---- removing ------------------------------------------------------------------------------------------

void CTaskControl::_Remove(TaskEntry* entry) {
  if (m_Depth > 0) {
    entry->removed = true;
    entry->task->Finalize();
    return;
  }
  // Out of any walk: the entry leaves its list before its task hears of it, so whatever the task does to
  // the container from Finalize or its destructor meets a consistent list.
  for (auto* list : {&m_Entries, &m_Pending}) {
    auto it = std::find(list->begin(), list->end(), entry);
    if (it != list->end()) {
      list->erase(it);
      break;
    }
  }
  entry->removed = true;
  entry->task->Finalize();
  _ReleaseTask(entry);
  delete entry;
}

void CTaskControl::RemoveTask(ITask* task) {
  TaskEntry* entry = _Find(task);
  _Flush();
  if (entry != nullptr) _Remove(entry);
}

void CTaskControl::RemoveTaskById(int id) {
  TaskEntry* entry = _Find(id);
  _Flush();
  if (entry != nullptr) _Remove(entry);
}

void CTaskControl::RemoveAllTask() {
  _Flush();
  if (m_Depth > 0) {
    // Tasks stored during the running walk stay.
    for (size_t i = 0; i < m_Entries.size(); ++i) {
      TaskEntry* e = m_Entries[i];
      if (e->removed) continue;
      e->removed = true;
      e->task->Finalize();
    }
    return;
  }
  std::vector<TaskEntry*> gone;
  gone.swap(m_Entries);
  for (TaskEntry* e : gone) {
    if (!e->removed) {
      e->removed = true;
      e->task->Finalize();
    }
    _ReleaseTask(e);
    delete e;
  }
}

// ---- queries and flags ---------------------------------------------------------------------------------

bool CTaskControl::HasTask(ITask* task) { return _Find(task) != nullptr; }
bool CTaskControl::HasTaskById(int id) { return _Find(id) != nullptr; }

ITask* CTaskControl::GetTask(int id) {
  TaskEntry* e = _Find(id);
  return e ? e->task : nullptr;
}

bool CTaskControl::SetTaskIdById(int id, int newId) {
  if (_Find(newId) != nullptr) return false;
  TaskEntry* e = _Find(id);
  if (e == nullptr) return false;
  e->id = newId;
  _Sort();
  return true;
}

bool CTaskControl::SetTaskId(ITask* task, int newId) {
  if (_Find(newId) != nullptr) return false;
  TaskEntry* e = _Find(task);
  if (e == nullptr) return false;
  e->id = newId;
  _Sort();
  return true;
}

int CTaskControl::GetTaskId(ITask* task) {
  TaskEntry* e = _Find(task);
  return e ? e->id : 0;
}

bool CTaskControl::_Suspend(TaskEntry* e) {
  if (e == nullptr) return false;
  if (++e->suspendCount == 1) e->task->Suspend();
  return true;
}

bool CTaskControl::_Resume(TaskEntry* e) {
  if (e == nullptr || e->suspendCount <= 0) return false;
  if (--e->suspendCount == 0) e->task->Resume();
  return true;
}

bool CTaskControl::SuspendTask(ITask* task) { return _Suspend(_Find(task)); }
bool CTaskControl::SuspendTaskById(int id) { return _Suspend(_Find(id)); }
bool CTaskControl::ResumeTask(ITask* task) { return _Resume(_Find(task)); }
bool CTaskControl::ResumeTaskById(int id) { return _Resume(_Find(id)); }

bool CTaskControl::SuspendAllTask() {
  DepthGuard guard(m_Depth);
  _ForEachLive([this](TaskEntry* e) { _Suspend(e); });
  return true;
}

bool CTaskControl::ResumeAllTask() {
  DepthGuard guard(m_Depth);
  _ForEachLive([this](TaskEntry* e) { _Resume(e); });
  return true;
}

bool CTaskControl::IsSuspendTask(ITask* task) {
  TaskEntry* e = _Find(task);
  return e != nullptr && e->suspendCount > 0;
}
bool CTaskControl::IsSuspendTaskById(int id) {
  TaskEntry* e = _Find(id);
  return e != nullptr && e->suspendCount > 0;
}

namespace {
bool SetFlag(TaskEntry* e, bool TaskEntry::*flag, bool value) {
  if (e == nullptr) return false;
  e->*flag = value;
  return true;
}
bool GetFlag(TaskEntry* e, bool TaskEntry::*flag) { return e != nullptr && e->*flag; }
}  // namespace

bool CTaskControl::SetStopUpdate(ITask* task, bool stop) { return SetFlag(_Find(task), &TaskEntry::stopUpdate, stop); }
bool CTaskControl::SetStopUpdateById(int id, bool stop) { return SetFlag(_Find(id), &TaskEntry::stopUpdate, stop); }
bool CTaskControl::SetHide(ITask* task, bool hide) { return SetFlag(_Find(task), &TaskEntry::hide, hide); }
bool CTaskControl::SetHideById(int id, bool hide) { return SetFlag(_Find(id), &TaskEntry::hide, hide); }
bool CTaskControl::IsStopUpdate(ITask* task) { return GetFlag(_Find(task), &TaskEntry::stopUpdate); }
bool CTaskControl::IsStopUpdateById(int id) { return GetFlag(_Find(id), &TaskEntry::stopUpdate); }
bool CTaskControl::IsHide(ITask* task) { return GetFlag(_Find(task), &TaskEntry::hide); }
bool CTaskControl::IsHideById(int id) { return GetFlag(_Find(id), &TaskEntry::hide); }
bool CTaskControl::Disown(ITask* task) { return SetFlag(_Find(task), &TaskEntry::owned, false); }
bool CTaskControl::DisownById(int id) { return SetFlag(_Find(id), &TaskEntry::owned, false); }
bool CTaskControl::IsOwned(ITask* task) { return GetFlag(_Find(task), &TaskEntry::owned); }
bool CTaskControl::IsOwnedById(int id) { return GetFlag(_Find(id), &TaskEntry::owned); }

bool CTaskControl::SetStopUpdateAll(bool stop) {
  _ForEachLive([stop](TaskEntry* e) { e->stopUpdate = stop; });
  return true;
}

bool CTaskControl::SetHideAll(bool hide) {
  _ForEachLive([hide](TaskEntry* e) { e->hide = hide; });
  return true;
}

int CTaskControl::GetTaskCount() {
  int n = 0;
  _ForEachLive([&n](TaskEntry*) { ++n; });
  return n;
}

int CTaskControl::GetTaskIdAt(int n) {
  if (n < 0) return kNoTaskId;
  int i = 0;
  int found = kNoTaskId;
  _ForEachLive([&](TaskEntry* e) {
    if (i++ == n) found = e->id;
  });
  return found;
}

}  // namespace VuskGameSDK4th::GameBase
