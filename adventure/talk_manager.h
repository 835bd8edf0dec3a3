#pragma once
// The adventure engine's central object: it owns the script runner and the translator factory through
// which the script's commands act on it, keeps the live talk state (script, position, wait, skip) and the
// message record, and runs the script once a frame. The picture layers, the message window and backlog,
// the sound channels and the choices join it as their managers are built; until then it keeps the
// message record itself and drops preload requests other than file reads.

#include <memory>
#include <string>

#include "adventure/config_data.h"
#include "adventure/notify_update_config.h"
#include "adventure/script_command_control.h"
#include "adventure/talk_command_target.h"
#include "adventure/talk_manager_data.h"
#include "adventure/talk_translator.h"

namespace VuskGameSDK4th::GameLibrary {

class CTalkManager : public ITalkCommandTarget, public INotifyUpdateConfig {
 public:
  /// `replay`: the variant that plays scenes in the replay gallery.
  CTalkManager(CConfigData* config, bool replay);
  ~CTalkManager() override;
  CTalkManager(const CTalkManager&) = delete;
  CTalkManager& operator=(const CTalkManager&) = delete;

  /// One frame: the wait counts down, then, unless waiting, the script runs.
  void Update();

  /// Loads a script and starts it at id 1 (or at `id`); false, with no script, when it does not load.
  bool PlayScript(const std::string& name);
  bool PlayScriptAt(const std::string& name, uint32_t id);
  bool IsScriptEnd() const { return m_bScriptEnd; }
  void SetSkipMode(bool on) { m_Data.m_bSkip = on; }
  void SetAutoMode(bool on) { m_Data.m_Value[2] = on ? 1 : 0; }
  bool IsWaiting() const;
  /// A copy of the live record with the message record in it.
  TalkManagerData GetState();

  // ITalkCommandTarget
  CConfigData& GetConfigData() override { return *m_pConfig; }
  CScriptCommandControl& GetCommandControl() override { return *m_pControl; }
  std::string GetScriptName() override { return m_Data.m_ScriptName; }
  /// With skip mode "read text only" (setting 7 = 1), only while the next command was read before.
  bool IsSkipping() override;
  bool IsPlayView() override { return m_bReplay; }
  /// Unless fixed, the frames are scaled by the wait speed (setting 12): 100 keeps them, 0 doubles them,
  /// 200 makes them 0.
  void SetWait(int frames, bool fixed, bool hold, bool clickEnds, bool rightClickEnds) override;
  void SetSlashWait() override { m_Data.m_bZangekiWait = true; }
  void ShowMsgWindow() override;
  void HideMsgWindow() override;
  void SetMessage(const MSG_INFO& message) override;
  void AddLog(const MSG_INFO& message) override;
  void ShowMsgWindowWithText() override;
  void ShowTextNow() override;
  void PreloadLayer(const LayerPreload& request) override;
  void PreloadSound(int group, int slot, const std::string& name) override;
  void PreloadFile(const std::string& name) override;

  // INotifyUpdateConfig
  void OnUpdateConfig(CConfigData& config) override;

 private:
  CConfigData* m_pConfig;
  bool m_bReplay;
  CTalkTranslatorFactory m_Factory;
  std::unique_ptr<CScriptCommandControl> m_pControl;
  bool m_bScriptEnd = false;
  TalkManagerData m_Data;
  TalkMessageManagerData m_Messages;
};

}  // namespace VuskGameSDK4th::GameLibrary
