#pragma once
// Scene 22: the whole game handed over to the script-driven frame. The scene holds one frame, wires it to
// the application's window, draw frame and input, gives it the system sounds and the start script, starts
// it, and from then on passes every task call to it. The application starts here when an outside script
// tool launched it.

#include "game/game_task.h"
#include "scriptframe/game_frame.h"

class CBeginScript : public IGameTask {
 public:
  static constexpr const char* kStartScript = "pg\\main.txt";
  static constexpr const char* kStartFunction = "scene";

  CBeginScript() = default;

  void Initialize() override;
  void Update() override { m_Frame.Update(); }
  void Draw() override { m_Frame.Draw(); }
  void Restore() override { m_Frame.Restore(); }
  void Suspend() override { m_Frame.Suspend(); }
  void Resume() override { m_Frame.Resume(); }
  void Finalize() override { m_Frame.Finalize(); }
  void DrawCapture() override { m_Frame.Draw(); }

  VuskGameSDK4th::GameFrameWithScript::CGameFrameWithScript& GetFrame() { return m_Frame; }

 private:
  VuskGameSDK4th::GameFrameWithScript::CGameFrameWithScript m_Frame;
};
