#pragma once
// Tasks, factories and a transiter that write what happens to them into one shared journal, so a test can
// read the order of calls across all of them ("5.Update", "3.Draw", "trans.BeginOld", ...). A task may be
// given an action to run inside one of its calls, to exercise what tasks do to their own container.

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "gamebase/task.h"
#include "graphics/transition/transiter3d.h"

namespace gamebasetest {

namespace gb = VuskGameSDK4th::GameBase;

using Journal = std::vector<std::string>;

class RecordingTask : public gb::ITask {
 public:
  RecordingTask(std::string name, Journal* journal, int* alive = nullptr)
      : m_Name(std::move(name)), m_pJournal(journal), m_pAlive(alive) {
    if (m_pAlive) ++*m_pAlive;
  }
  ~RecordingTask() override {
    _Log("Delete");
    if (m_pAlive) --*m_pAlive;
  }

  void Initialize() override { _Call("Initialize"); }
  void Update() override { _Call("Update"); }
  void Draw() override { _Call("Draw"); }
  void Restore() override { _Call("Restore"); }
  void Suspend() override { _Call("Suspend"); }
  void Resume() override { _Call("Resume"); }
  void Finalize() override { _Call("Finalize"); }
  void DrawCapture() override { _Call("DrawCapture"); }

  /// Runs the action inside the named call (once, or every time when `repeat`).
  void On(const std::string& call, std::function<void()> action, bool repeat = false) {
    m_Actions[call] = {std::move(action), repeat};
  }
  const std::string& Name() const { return m_Name; }
  int Count(const std::string& call) const {
    auto it = m_Counts.find(call);
    return it == m_Counts.end() ? 0 : it->second;
  }

 private:
  void _Log(const std::string& call) {
    if (m_pJournal) m_pJournal->push_back(m_Name + "." + call);
  }
  void _Call(const std::string& call) {
    ++m_Counts[call];
    _Log(call);
    auto it = m_Actions.find(call);
    if (it == m_Actions.end()) return;
    std::function<void()> action = it->second.first;
    if (!it->second.second) m_Actions.erase(it);
    action();
  }

  std::string m_Name;
  Journal* m_pJournal;
  int* m_pAlive;
  std::map<std::string, std::pair<std::function<void()>, bool>> m_Actions;
  std::map<std::string, int> m_Counts;
};

/// Makes a RecordingTask named after its kind for the kinds it knows (all by default) and journals what
/// comes back.
class RecordingFactory : public gb::ITaskFactory {
 public:
  explicit RecordingFactory(Journal* journal) : m_pJournal(journal) {}
  gb::ITask* CreateTask(int kind) override {
    if (!known.empty() && std::find(known.begin(), known.end(), kind) == known.end()) return nullptr;
    ++made;
    auto* task = new RecordingTask(std::to_string(kind), m_pJournal, &alive);
    last = task;
    if (onCreate) onCreate(task);
    return task;
  }
  void ReleaseTask(gb::ITask* task) override {
    if (task == nullptr) return;
    ++released;
    if (m_pJournal) m_pJournal->push_back(static_cast<RecordingTask*>(task)->Name() + ".Released");
    delete task;
  }
  std::vector<int> known;
  std::function<void(RecordingTask*)> onCreate;
  RecordingTask* last = nullptr;
  int made = 0;
  int released = 0;
  int alive = 0;

 private:
  Journal* m_pJournal;
};

/// A transiter that draws nothing and journals the scene brackets and the progress it was drawn with.
class RecordingTransiter : public VuskGameSDK4th::Base::Graphics::Graphics3D::ITransiter3D {
 public:
  explicit RecordingTransiter(Journal* journal) : m_pJournal(journal) {}
  void SetFactory(VuskGameSDK4th::Base::Graphics::Graphics3D::ITrans3DFactory*) override {}
  bool Create(int32_t id) override {
    _Log("Create(" + std::to_string(id) + ")");
    m_bActive = !failCreate;
    return !failCreate;
  }
  void Release() override {
    if (m_bActive) _Log("Release");
    m_bActive = false;
  }
  bool IsActive() override { return m_bActive; }
  bool BeginOldScene() override { return _Log("BeginOld"), true; }
  bool EndOldScene() override { return _Log("EndOld"), true; }
  bool BeginNewScene() override { return _Log("BeginNew"), true; }
  bool EndNewScene() override { return _Log("EndNew"), true; }
  bool Draw(int32_t progress) override {
    progresses.push_back(progress);
    return _Log("Draw(" + std::to_string(progress) + ")"), true;
  }
  bool failCreate = false;
  std::vector<int> progresses;

 private:
  void _Log(const std::string& what) {
    if (m_pJournal) m_pJournal->push_back("trans." + what);
  }
  Journal* m_pJournal;
  bool m_bActive = false;
};

/// The journal lines that end with one of the suffixes, in order.
inline Journal Only(const Journal& journal, std::initializer_list<std::string> suffixes) {
  Journal out;
  for (const std::string& line : journal)
    for (const std::string& s : suffixes)
      if (line.size() >= s.size() && line.compare(line.size() - s.size(), s.size(), s) == 0) {
        out.push_back(line);
        break;
      }
  return out;
}

}  // namespace gamebasetest
