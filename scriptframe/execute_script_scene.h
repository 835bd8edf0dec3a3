#pragma once
// The scene that runs a Squirrel scene script inside the script frame: it owns the script's host, starts the
// script with the frame's scene and data functions bound beside the host's own, forwards its task slots to
// the host and keeps the script's sounds at the configured music, effect and voice volumes.

#include <string>

#include "adventure/notify_update_config.h"
#include "scriptframe/game_frame.h"
#include "scriptframe/game_script.h"

namespace VuskGameSDK4th::GameFrameWithScript {

class CExecuteScriptScene : public IExecuteScene, public GameLibrary::INotifyUpdateConfig {
 public:
  CExecuteScriptScene() = default;
  ~CExecuteScriptScene() override = default;

  /// The script file and its entry function; the factory sets them right after construction.
  void SetScript(const std::string& file, const std::string& function) {
    m_ScriptFile = file;
    m_Function = function;
  }
  const std::string& GetScriptFile() const { return m_ScriptFile; }
  const std::string& GetFunction() const { return m_Function; }
  CGameScript& GetScript() { return m_Script; }

  /// Opens the machine, binds the host's and the frame's functions, runs the file and its entry function up
  /// to its first "Suspend", then listens for settings changes. A script that does not load leaves a black
  /// scene; when it does not load, defines no entry function or stops at an error before its first
  /// "Suspend", the player is told in a message box that names the file and the reason (a reason too long
  /// for a box cut short; the log has it whole) and, unless the script queued its next scene before it
  /// failed, that the game cannot go on and the window's close ends it.
  void Initialize() override;
  void Update() override { m_Script.Update(); }
  void Draw() override;
  void Restore() override { m_Script.Restore(); }
  void Suspend() override { m_Script.Suspend(); }
  void Resume() override { m_Script.Resume(); }
  /// The machine closes (no script code runs any more) and the scene stops listening.
  void Finalize() override;

  void OnUpdateConfig(GameLibrary::CConfigData& config) override;

 private:
  /// The box that tells the player why the script did not start (`reason`, in the player's words) and, when
  /// the game does not go on from here, that only closing the window is left.
  void _TellFailure(const std::string& reason, bool goesOn) const;

  CGameScript m_Script;
  std::string m_ScriptFile;
  std::string m_Function;
};

}  // namespace VuskGameSDK4th::GameFrameWithScript
