#include "game/program.h"

#include <string>

#include "adventure/script_tool_helper.h"
#include "base/appframe/app_initializer.h"
#include "base/appframe/single_app.h"
#include "base/auxiliary/debug_print.h"
#include "base/auxiliary/path_functions.h"
#include "base/thread/mutex.h"
#include "base/thread/thread_manager.h"
#include "platform/durable_file.h"
#include "platform/win_gdi_text.h"
#include "platform/win_process.h"
#include "platform/win_user.h"

using namespace VuskGameSDK4th::Base;

namespace {
// SW_SHOWNORMAL: what a program started from a shell is asked to show.
constexpr int kShowNormal = 1;

// Every text of the game is drawn in one of the four faces; without them there is nothing to read, so the
// program names the package that brings them and ends.
bool CheckFonts() {
  const char* const faces[] = {"ＭＳ ゴシック", "ＭＳ Ｐゴシック", "ＭＳ 明朝", "ＭＳ Ｐ明朝"};
  for (const char* face : faces) {
    const char* package = platform::MissingFontPackage(face);
    if (package == nullptr) continue;
    const std::string text = std::string("フォントが見つかりません。パッケージ ") + package +
                             " をインストールしてください。";
    Auxiliary::DebugPrint("%s", text.c_str());
    MessageBoxA(nullptr, text.c_str(), "error", MB_OK | MB_ICONERROR);
    return false;
  }
  return true;
}
}  // namespace

int RunProgram(const std::function<bool()>& startApplication) {
  AppFrame::CAppInitializer initializer(nullptr, nullptr, GetCommandLineA(), kShowNormal);
  AppFrame::CSingleApp singleApp;
  if (!singleApp.IsFirstInstance()) {
    Thread::CThreadManager::GetInstance()->StopAll();
    return 0;
  }
  const AppFrame::CInitializerScript& script = AppFrame::CAppInitializer::GetInitializerScript();
  Thread::CMutex appMutex;
  if (appMutex.Create(script.GetString("AppName").c_str()) != Thread::CMutex::kCreated) return 0;

  // Only one instance gets here, so a "*.tmp" in the data folder is what a crash left of a replacement
  // (a save, the log's backup, a report), never one being written.
  platform::RemoveStaleTemporaryFiles(Auxiliary::GetUserDataDirectory());
  Auxiliary::EnableDebugLog();
  if (script.GetInt("DebugMode") != 0) Auxiliary::EnableDebugWindow();
  // Attached to a script tool only when it started us, and only as the one running instance: a second
  // start that ends at once must not mark the running game's link as ended.
  VuskGameSDK4th::GameLibrary::CScriptToolHelper::GetInstance().Initialize();
  if (!CheckFonts()) {
    Thread::CThreadManager::GetInstance()->StopAll();
    Thread::CThreadManager::GetInstance()->WaitAll();
    return 1;
  }
  if (!startApplication || !startApplication()) Thread::CThreadManager::GetInstance()->StopAll();
  Thread::CThreadManager::GetInstance()->WaitAll();
  return 0;
}
