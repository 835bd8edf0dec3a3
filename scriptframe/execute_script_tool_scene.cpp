#include "scriptframe/execute_script_tool_scene.h"

#include "adventure/saved_path.h"
#include "adventure/script_tool_helper.h"
#include "base/auxiliary/debug_print.h"

namespace VuskGameSDK4th::GameFrameWithScript {

void CExecuteScriptToolScene::_Play(const std::string& script) {
  CGameFrameWithScript* frame = GetMediator();
  frame->CallFastTalkScript(script, false, 0, 0);
  frame->GetScriptToolHelper().NotifyScript(script);
}

bool CExecuteScriptToolScene::_PlayNextListed() {
  GameLibrary::CScriptToolHelper& tool = GetMediator()->GetScriptToolHelper();
  // A name on the command line is opened like any file of the game: one outside the game's data (absolute,
  // or climbing out with "..") is passed over with a line in the log.
  while (m_NextIndex < tool.GetScriptArgCount()) {
    const std::string script = tool.GetScriptArg(m_NextIndex++);
    if (GameLibrary::IsGameDataPath(script)) {
      _Play(script);
      return true;
    }
    Base::Auxiliary::DebugPrint("The script \"%s\" of the command line is not a script of the game\n", script.c_str());
  }
  return false;
}

void CExecuteScriptToolScene::_Quit() {
  if (GetMediator()->GetAppBase() != nullptr) GetMediator()->GetAppBase()->Quit();
}

void CExecuteScriptToolScene::Initialize() {
  GameLibrary::CScriptToolHelper& tool = GetMediator()->GetScriptToolHelper();
  if (!tool.IsAttached()) return;
  if (tool.HasScriptList()) {
    m_bListMode = true;
    m_NextIndex = 0;
    if (!_PlayNextListed()) _Quit();
    return;
  }
  m_bListMode = false;
  const std::string requested = tool.GetRequestedScript();
  // Started with the tool's argument but no script named anywhere: the game itself is what there is to
  // try, so the frame plays from its start script as a game that was not started by the tool.
  if (requested.empty()) {
    m_bStartScript = true;
    GetMediator()->JumpScript(GetMediator()->GetStartScript(), GetMediator()->GetStartFunction(), 0, 0);
    return;
  }
  // Any program of the session can write the shared block, so only a name inside the game's data is
  // played; anything else plays nothing, and the game ends as after a script that has nothing more.
  if (!GameLibrary::IsGameDataPath(requested)) {
    Base::Auxiliary::DebugPrint("The script tool asked for \"%s\", which is not a script of the game\n",
                                requested.c_str());
    _Quit();
    return;
  }
  _Play(requested);
  Base::Auxiliary::DebugPrint("%s", requested.c_str());
}

void CExecuteScriptToolScene::Update() {
  if (m_bStartScript) return;
  CGameFrameWithScript* frame = GetMediator();
  GameLibrary::CTalkManager* talk = frame->GetTalkManager();
  if (talk == nullptr || !talk->IsScriptEnd()) return;
  if (m_bListMode && _PlayNextListed()) return;
  _Quit();
}

void CExecuteScriptToolScene::Draw() {
  if (GameLibrary::CTalkManager* talk = GetMediator()->GetTalkManager()) talk->Draw();
}

}  // namespace VuskGameSDK4th::GameFrameWithScript
