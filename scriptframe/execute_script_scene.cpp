#include "scriptframe/execute_script_scene.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <regex>
#include <string>

#include "base/appframe/app_manager.h"
#include "base/auxiliary/debug_print.h"
#include "base/auxiliary/path_functions.h"
#include "base/auxiliary/string_functions.h"
#include "platform/win_user.h"

namespace VuskGameSDK4th::GameFrameWithScript {

void CExecuteScriptScene::Initialize() {
  CGameFrameWithScript* frame = GetMediator();
  if (frame == nullptr) return;
  m_Script.SetKeyboard(frame->GetKeyboard());
  m_Script.SetMouse(frame->GetMouse());
  m_Script.SetVirtualKey(frame->GetVirtualKey());
  m_Script.SetConfigData(frame->GetConfigData());
  m_Script.SetTexturePool(frame->GetTexturePool());
  // The configured volumes before the script runs: its sounds play at them from the first frame, not only
  // once the settings change while the scene lives.
  if (frame->GetConfigData() != nullptr) OnUpdateConfig(*frame->GetConfigData());
  if (m_Script.Initialize(CGameFrameWithScript::kScriptStackSize)) {
    frame->RegisterScriptFunctions(m_Script);
    GameBase::CSquirrel& squirrel = m_Script.GetSquirrel();
    // Why the scene cannot run its script; the player is told once the start is over.
    std::string failure;
    // Why a script did not load (a missing file or include, a compile error and its place) is logged
    // before this line. A top level stopped by the memory bound closed the machine and said so itself: no
    // function is left to call, so none is missing.
    if (!m_Script.RunScriptFile(m_ScriptFile.c_str())) {
      Base::Auxiliary::DebugPrint("The scene script %s did not load\n", m_ScriptFile.c_str());
      failure = squirrel.GetLastFailure().empty() ? "読み込めませんでした。" : squirrel.GetLastFailure();
    } else if (!squirrel.GetLastFailure().empty()) {
      // Its top level stopped at an error (logged with its place): what it did not define is not missing.
      failure = squirrel.GetLastFailure();
    } else if (squirrel.IsOpen() && !m_Function.empty() && !squirrel.HasRootValue(m_Function.c_str())) {
      // Nothing else would call the entry function later: the scene would stay black without a word.
      if (squirrel.IsSuspended()) {
        Base::Auxiliary::DebugPrint(
            "The scene script %s suspended at its top level before it defined %s(), which is therefore never "
            "called: the scene stays black\n",
            m_ScriptFile.c_str(), m_Function.c_str());
        failure = "トップレベルの Suspend で止まり、関数 " + m_Function + "() が定義される前でした。";
      } else {
        Base::Auxiliary::DebugPrint("The scene script %s defines no function %s(): the scene stays black\n",
                                    m_ScriptFile.c_str(), m_Function.c_str());
        failure = "関数 " + m_Function + "() がありません。";
      }
    }
    m_Script.CallFunction(m_Function.c_str());
    if (failure.empty()) failure = squirrel.GetLastFailure();
    if (!failure.empty()) _TellFailure(failure);
  }
  frame->AddConfigObserver(this);
}

namespace {

// The reason as the player reads it. A compile or runtime error comes as the log's line, "Script compile
// error: <message> (<file> line N column M)" (a place may be "lines N-M", and have no column): told here in
// the box's words with its place as numbers, the machine's own message kept as a detail, for it has no
// translation. Every other reason is in the player's words already.
std::string ReasonForPlayer(const std::string& failure) {
  static const std::regex kError("Script (compile|runtime) error: (.*?)"
                                 "(?: \\(([^()]*) lines? ([0-9]+)(?:-([0-9]+))?(?: column ([0-9]+))?\\))?");
  std::smatch m;
  if (!std::regex_match(failure, m, kError)) return failure;
  const bool compile = m[1] == "compile";
  std::string place;
  if (m[3].matched) {
    place = m[3].str() + " の " + m[4].str();
    if (m[5].matched) place += "-" + m[5].str();
    place += m[6].matched ? " 行 " + m[6].str() + " 列目" : " 行目";
  }
  std::string text;
  if (compile)
    text = place.empty() ? "文法の誤りがあります。" : place + "に文法の誤りがあります。";
  else
    text = place.empty() ? "実行中にエラーが起きました。" : place + "の実行中にエラーが起きました。";
  if (m[2].length() > 0) text += (compile ? "\n(コンパイラの説明: " : "\n(エラーの内容: ") + m[2].str() + ")";
  return text;
}

}  // namespace

void CExecuteScriptScene::_TellFailure(const std::string& why) const {
  // The player would otherwise see a black window and nothing else; the game goes on (its close among the
  // rest) once the box is answered. The log is in the data folder, not beside the program: its whole path.
  const std::string log = Base::Auxiliary::PathForPeople(
      Base::Auxiliary::CollapseBackslashes(Base::Auxiliary::GetUserDataDirectory() + "\\log.txt"));
  const std::string text = "スクリプト " + m_ScriptFile + " を実行できませんでした。\n" + ReasonForPlayer(why) +
                           "\n\nゲームのファイルが壊れていないか確かめてください。\n詳しくはログにあります:\n" + log;
  MessageBoxA(Base::AppFrame::CAppManager::GetInstance().GetHWnd(), text.c_str(), "スクリプトのエラー",
              MB_OK | MB_ICONERROR);
}

void CExecuteScriptScene::Draw() {
  CGameFrameWithScript* frame = GetMediator();
  if (frame != nullptr && frame->GetDrawFrame() != nullptr) frame->GetDrawFrame()->Clear(0xFF000000);
  m_Script.Draw();
}

void CExecuteScriptScene::Finalize() {
  m_Script.GetSquirrel().Close();
  if (GetMediator() != nullptr) GetMediator()->RemoveConfigObserver(this);
}

namespace {
// Settings hold percentages (any value a script wrote); the script's sounds take per-mille kind volumes.
int PerMille(int percent) {
  return static_cast<int>(std::clamp<int64_t>(static_cast<int64_t>(percent) * 10, INT32_MIN, INT32_MAX));
}
}  // namespace

void CExecuteScriptScene::OnUpdateConfig(GameLibrary::CConfigData& config) {
  m_Script.ApplyKindVolume(0, PerMille(config.GetSetting(8)));
  m_Script.ApplyKindVolume(1, PerMille(config.GetSetting(9)));
  m_Script.ApplyKindVolume(2, PerMille(config.GetSetting(10)));
}

}  // namespace VuskGameSDK4th::GameFrameWithScript
