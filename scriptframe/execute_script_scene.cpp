#include "scriptframe/execute_script_scene.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>

#include "base/appframe/app_manager.h"
#include "base/auxiliary/debug_print.h"
#include "base/auxiliary/path_functions.h"
#include "base/auxiliary/string_functions.h"
#include "platform/win_user.h"

namespace VuskGameSDK4th::GameFrameWithScript {

namespace {

// A part of a failure that the script gave (its message, a name it passed) as much of it as a box shows:
// about `lines` lines of a box (90 columns, a full-width character taking two), cut at a character with
// "…" after it when it is longer. The log keeps it whole.
std::string CutForBox(const std::string& text, int lines) {
  constexpr int kColumns = 90;
  int line = 0, column = 0;
  for (size_t i = 0; i < text.size();) {
    const bool wide = Base::Auxiliary::IsSJISLeadByte(static_cast<unsigned char>(text[i])) && i + 1 < text.size();
    const int width = wide ? 2 : 1;
    if (text[i] == '\n') {
      ++line;
      column = 0;
    } else if (column + width > kColumns) {
      ++line;
      column = width;
    } else {
      column += width;
    }
    if (line >= lines) return text.substr(0, i) + "…";
    i += static_cast<size_t>(width);
  }
  return text;
}

// The reason as the player reads it. A compile or runtime error is told in the box's words with its place
// as numbers, the machine's own message kept as a detail, for it has no translation. Every other failure
// carries its reason in the player's words already.
std::string ReasonForPlayer(const GameBase::ScriptFailure& failure) {
  constexpr int kMessageLines = 4, kNameLines = 2;
  const bool compile = failure.kind == GameBase::ScriptFailure::kCompile;
  if (!compile && failure.kind != GameBase::ScriptFailure::kRuntime) return CutForBox(failure.message, kMessageLines);
  std::string place;
  const GameBase::ScriptPlace& at = failure.place;
  if (!at.file.empty()) {
    place = CutForBox(at.file, kNameLines) + " の " + std::to_string(at.line);
    if (at.lastLine > at.line) place += "-" + std::to_string(at.lastLine);
    place += at.column > 0 ? " 行 " + std::to_string(at.column) + " 列目" : " 行目";
  }
  std::string text;
  if (compile)
    text = place.empty() ? "文法の誤りがあります。" : place + "に文法の誤りがあります。";
  else
    text = place.empty() ? "実行中にエラーが起きました。" : place + "の実行中にエラーが起きました。";
  if (!failure.message.empty())
    text += (compile ? "\n(コンパイラの説明: " : "\n(エラーの内容: ") + CutForBox(failure.message, kMessageLines) + ")";
  return text;
}

}  // namespace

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
    // Why the scene cannot run its script, in the player's words; the player is told once the start is over.
    std::string reason;
    // Why a script did not load (a missing file or include, a compile error and its place) is logged
    // before this line. A top level stopped by the memory bound closed the machine and said so itself: no
    // function is left to call, so none is missing.
    if (!m_Script.RunScriptFile(m_ScriptFile.c_str())) {
      Base::Auxiliary::DebugPrint("The scene script %s did not load\n", m_ScriptFile.c_str());
      reason = squirrel.GetLastFailure().empty() ? "読み込めませんでした。" : ReasonForPlayer(squirrel.GetLastFailure());
    } else if (!squirrel.GetLastFailure().empty()) {
      // Its top level stopped at an error (logged with its place): what it did not define is not missing.
      reason = ReasonForPlayer(squirrel.GetLastFailure());
    } else if (squirrel.IsOpen() && !m_Function.empty() && !squirrel.HasRootValue(m_Function.c_str())) {
      // Nothing else would call the entry function later: the scene would stay black without a word.
      const std::string function = CutForBox(m_Function, 2);
      if (squirrel.IsSuspended()) {
        Base::Auxiliary::DebugPrint(
            "The scene script %s suspended at its top level before it defined %s(), which is therefore never "
            "called: the scene stays black\n",
            m_ScriptFile.c_str(), m_Function.c_str());
        reason = "トップレベルの Suspend で止まり、関数 " + function + "() が定義される前でした。";
      } else {
        Base::Auxiliary::DebugPrint("The scene script %s defines no function %s(): the scene stays black\n",
                                    m_ScriptFile.c_str(), m_Function.c_str());
        reason = "関数 " + function + "() がありません。";
      }
    }
    m_Script.CallFunction(m_Function.c_str());
    if (reason.empty() && !squirrel.GetLastFailure().empty()) reason = ReasonForPlayer(squirrel.GetLastFailure());
    // A script that queued its next scene before it failed has the game go on there; else nothing will
    // leave this scene (its script never runs again) and only the window's close ends the game.
    if (!reason.empty()) _TellFailure(reason, frame->GetSceneControl().HasSceneCommand());
  }
  frame->AddConfigObserver(this);
}

void CExecuteScriptScene::_TellFailure(const std::string& reason, bool goesOn) const {
  // The player would otherwise see a black window and nothing else; the game goes on (its close among the
  // rest) once the box is answered. The log is in the data folder, not beside the program: its whole path.
  const std::string log = Base::Auxiliary::PathForPeople(
      Base::Auxiliary::CollapseBackslashes(Base::Auxiliary::GetUserDataDirectory() + "\\log.txt"));
  std::string text = "スクリプト " + CutForBox(m_ScriptFile, 2) + " を実行できませんでした。\n" + reason + "\n";
  if (!goesOn) text += "ゲームはここから先へ進めません。ウィンドウを閉じて終了してください。\n";
  text += "\nゲームのファイルが壊れていないか確かめてください。\n詳しくはログにあります:\n" + log;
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
