#pragma once
// The contract of everything that runs once a frame: scenes, windows, layers, widgets and the containers
// that hold them. Containers call these operations; a task never assumes anything about the order beyond
// what its container promises (update from the highest id down, draw from the lowest up).

namespace VuskGameSDK4th::GameBase {

class ITask {
 public:
  /// Once, right after the task was stored in a container.
  virtual void Initialize() = 0;
  /// Once a frame while neither suspended nor stopped.
  virtual void Update() = 0;
  /// Once a frame while neither suspended nor hidden.
  virtual void Draw() = 0;
  /// After a device reset: rebuild device resources (reaches suspended tasks too).
  virtual void Restore() = 0;
  /// The suspend count went from 0 to 1.
  virtual void Suspend() = 0;
  /// The suspend count returned to 0.
  virtual void Resume() = 0;
  /// Once, before the task leaves its container for good.
  virtual void Finalize() = 0;
  /// Drawn into a save thumbnail instead of the screen; by default the same as Draw.
  virtual void DrawCapture() { Draw(); }
  virtual ~ITask() = default;
};

/// A task that also takes the mouse from its owner once a frame.
class ITaskWithInput : public ITask {
 public:
  virtual void UpdateInput(int x, int y, bool click) = 0;
};

/// Makes tasks by a kind number; a task it made is always given back to it, never deleted directly.
class ITaskFactory {
 public:
  /// A new task, or null for a kind the factory does not know.
  virtual ITask* CreateTask(int kind) = 0;
  virtual void ReleaseTask(ITask* task) = 0;
  virtual ~ITaskFactory() = default;
};

}  // namespace VuskGameSDK4th::GameBase
