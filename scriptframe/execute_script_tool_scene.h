#pragma once
// The scene the script frame starts in when an outside script-authoring tool launched the game: it plays
// the tool's adventure scripts one after another in the normal talk manager, each in a talk scene called
// on top of it, tells the tool which script is playing, and quits when nothing is left to play. When the tool
// names no script at all, the frame's own start script plays instead, as the game it is.

#include <cstdint>
#include <string>

#include "scriptframe/game_frame.h"

namespace VuskGameSDK4th::GameFrameWithScript {

class CExecuteScriptToolScene : public IExecuteScene {
 public:
  CExecuteScriptToolScene() = default;

  /// Plays the first script of the command line, or the one the tool asks for; with neither, jumps to the
  /// frame's start script.
  void Initialize() override;
  /// Once the talk has ended and its scene returned: the next script of the command line, or quit.
  void Update() override;
  void Draw() override;
  void Restore() override {}
  void Suspend() override {}
  void Resume() override {}
  void Finalize() override {}

  bool IsListMode() const { return m_bListMode; }
  int GetNextIndex() const { return m_NextIndex; }

 private:
  void _Play(const std::string& script);
  /// Plays the next command-line script that is a script of the game; false when none is left.
  bool _PlayNextListed();
  void _Quit();

  bool m_bListMode = false;
  // Replaced by the start script: nothing of its own is left to do.
  bool m_bStartScript = false;
  int32_t m_NextIndex = 0;
};

}  // namespace VuskGameSDK4th::GameFrameWithScript
