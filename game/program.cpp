#include "game/program.h"

#include <cstdio>
#include <memory>
#include <string>

#include "adventure/save_slot.h"
#include "adventure/script_tool_helper.h"
#include "game/my_app_base.h"
#include "graphics/blit/pixel/pixel_format.h"
#include "graphics/graphics2d/direct_draw_manager.h"
#include "sound/direct_sound_frame.h"
#include "base/appframe/app_initializer.h"
#include "base/appframe/single_app.h"
#include "base/auxiliary/debug_print.h"
#include "base/auxiliary/path_functions.h"
#include "base/auxiliary/string_functions.h"
#include "base/auxiliary/system_functions.h"
#include "base/thread/mutex.h"
#include "base/thread/thread_manager.h"
#include "platform/close_signal.h"
#include "platform/data_folder_claim.h"
#include "platform/display_required.h"
#include "platform/process_heap.h"
#include "platform/text_encoding.h"
#include "platform/win_gdi_text.h"
#include "platform/win_process.h"
#include "platform/win_user.h"
#include "sound/direct_sound_config.h"

using namespace VuskGameSDK4th::Base;

namespace {
// SW_SHOWNORMAL: what a program started from a shell is asked to show.
constexpr int kShowNormal = 1;
// What the process returns when it cannot run.
constexpr int kCannotRun = 1;

// A start-up problem goes to the player in a message box (where there is a display) and to standard error
// (for whoever started the program from a terminal or a script).
void TellUser(const std::string& text, bool fatal) {
  std::fprintf(stderr, "%s\n", platform::SjisToUtf8(text).c_str());
  MessageBoxA(nullptr, text.c_str(), fatal ? "起動エラー" : "警告", MB_OK | (fatal ? MB_ICONERROR : MB_ICONWARNING));
}

// A second start of a running game ends without a word in the log or a second window (as it must), but
// whoever started it learns why nothing happened.
void TellAlreadyRunning() {
  std::fprintf(stderr, "%s\n",
               platform::SjisToUtf8("このゲームはすでに起動しています (もう一つのコピーが動いています)。").c_str());
}

// The key table is what the window and the data folder are made from: without it the program would open
// a 1 x 1 window and write into the default folder.
bool ConfigurationUsable(const AppFrame::CInitializerScript& script, const std::string& startFolder) {
  if (script.GetString("WindowWidth").empty() && script.GetString("WindowHeight").empty() &&
      script.GetString("AppName").empty()) {
    const std::string where = Auxiliary::PathForPeople(startFolder + "\\cfg\\init.ini");
    // A file that was read but names none of the keys is damaged or not the game's: starting elsewhere
    // would not help.
    if (script.WasFileRead())
      TellUser("cfg/init.ini にゲームの設定 (AppName, WindowWidth, WindowHeight) がありません。ファイルが壊れて"
               "いるか、別のファイルです。\n(読んだファイル: " + where + ")",
               true);
    else
      TellUser("cfg/init.ini を読み込めませんでした。ゲームのフォルダから起動してください。\n(探した場所: " + where + ")",
               true);
    return false;
  }
  // The window's client area is what the device draws and what full screen asks of the display: a side the
  // platform cannot make would only fail later, once a frame, for the whole run.
  const int width = script.GetInt("WindowWidth"), height = script.GetInt("WindowHeight");
  if (width <= 0 || height <= 0 || width > kMaxDisplayModeSide || height > kMaxDisplayModeSide) {
    TellUser("cfg/init.ini のウィンドウの大きさ (WindowWidth, WindowHeight) がないか正しくありません。", true);
    return false;
  }
  return true;
}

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
  // The key table is read from the folder the program was started in; the start-up object then moves to
  // the program's own folder.
  // From here on a termination signal is a request to close the game, taken by its frame loop.
  platform::CatchCloseSignals();
  // A game nobody sees is no game: its window must reach a screen, unless none is wanted (ENGINE_VIDEO=none).
  platform::RequireDisplayForWindows();
  char startFolder[MAX_PATH] = {};
  GetCurrentDirectoryA(MAX_PATH, startFolder);
  AppFrame::CAppInitializer initializer(nullptr, nullptr, GetCommandLineA(), kShowNormal);
  if (!ConfigurationUsable(AppFrame::CAppInitializer::GetInitializerScript(), startFolder)) return kCannotRun;
  AppFrame::CSingleApp singleApp;
  if (!singleApp.IsFirstInstance()) {
    TellAlreadyRunning();
    Thread::CThreadManager::GetInstance()->StopAll();
    return 0;
  }
  // The game falls silent while another program has the focus.
  Sound::CDirectSoundConfig::SetGlobalFocus(false);
  const AppFrame::CInitializerScript& script = AppFrame::CAppInitializer::GetInitializerScript();
  Thread::CMutex appMutex;
  switch (appMutex.Create(script.GetString("AppName").c_str())) {
    case Thread::CMutex::kCreated: break;
    case Thread::CMutex::kAlreadyExists:  // the game runs already: this start ends with no log line
      TellAlreadyRunning();
      return 0;
    default:
      TellUser("ゲームが起動中かどうかを確かめられませんでした (ロックを作れません)。", true);
      return kCannotRun;
  }

  // The locks above live in the runtime folder, which a copy started in another session (another runtime
  // folder, or none) does not share: the data folder is claimed too, before anything in it is touched.
  const std::string dataFolder = Auxiliary::GetUserDataDirectory();
  Auxiliary::CreateDirectoryTree(dataFolder);
  std::string noClaim;
  bool claimed = false;
  switch (platform::ClaimDataFolder(dataFolder, &noClaim)) {
    case platform::DataFolderClaim::kTaken: claimed = true; break;
    case platform::DataFolderClaim::kHeldByAnother:  // the data folder is in use: left as it is
      TellAlreadyRunning();
      return 0;
    case platform::DataFolderClaim::kNotTaken: break;  // told in the log once it is open
  }

  // Only the copy that holds the claim gets here with it, so a "*.tmp" in the data folder is then what a
  // crash left of a replacement (a save, the log's backup, a report), never one being written: a slot's
  // picture goes back to its save, the rest goes. Without the claim another copy may be writing it.
  if (claimed) VuskGameSDK4th::GameLibrary::TidyDataFolderAtStart(dataFolder);
  if (!Auxiliary::EnableDebugLog()) {
    if (Auxiliary::IsDebugLogNotAFile())
      TellUser(Auxiliary::PathForPeople(
                   Auxiliary::CollapseBackslashes(Auxiliary::GetUserDataDirectory() + "\\log.txt")) +
                   " がふつうのファイルではないので、この実行のログは書きません。",
               false);
    else
      TellUser("データフォルダに書き込めません: " + Auxiliary::PathForPeople(Auxiliary::GetUserDataDirectory()) +
                   "\nログとセーブデータは保存されません。",
               false);
  }
  if (!noClaim.empty())
    Auxiliary::DebugPrint("データフォルダを占有できません (%s)。同じフォルダで動くほかのコピーには気づけないので、"
                          "前の実行が残した一時ファイルも片付けません。",
                          platform::Utf8ToSjis(noClaim).c_str());
  if (script.GetInt("DebugMode") != 0) Auxiliary::EnableDebugWindow();
  // Attached to a script tool only when it started us, and only as the one running instance: a second
  // start that ends at once must not mark the running game's link as ended.
  VuskGameSDK4th::GameLibrary::CScriptToolHelper::GetInstance().Initialize();
  if (!CheckFonts()) {
    Thread::CThreadManager::GetInstance()->StopAll();
    Thread::CThreadManager::GetInstance()->WaitAll();
    return 1;
  }
  if (!startApplication || !startApplication()) {
    Thread::CThreadManager::GetInstance()->StopAll();
    Thread::CThreadManager::GetInstance()->WaitAll();
    const std::string noDisplay = platform::WhyNoDisplay();
    if (!noDisplay.empty())
      TellUser("画面に接続できないので、ゲームのウィンドウを開けませんでした: " + noDisplay +
                   "\n(ウィンドウなしで動かすには ENGINE_VIDEO=none を指定してください)",
               true);
    else
      TellUser("ゲームのウィンドウを開けませんでした。cfg/init.ini の WindowWidth と WindowHeight を確かめてください。",
               true);
    return kCannotRun;
  }
  Thread::CThreadManager::GetInstance()->WaitAll();
  return 0;
}

int RunGame(const char* dataFolder) {
  // The system report's clock figure takes a sleep of 100 ms: it runs beside the start instead of in it.
  Auxiliary::StartCpuClockMeasurement(100);
  platform::KeepLargeBlocksOutOfTheHeap();
  AppFrame::SetBlendTableBuilder(&Graphics::Graphics2D::BuildBlendTables);
  Sound::RegisterDirectSoundFrame();
  Graphics::Graphics2D::RegisterDirectDrawDisplay();
  const std::string folder = dataFolder ? dataFolder : "";
  // The application object outlives the wait for every engine thread: its own thread uses it until the end.
  std::unique_ptr<CMyAppBase> app;
  const int code = RunProgram([&app, &folder] {
    if (!folder.empty()) Auxiliary::SetCurrentDir(folder);
    app = std::make_unique<CMyAppBase>();
    return app->Run();
  });
  app.reset();
  Auxiliary::EndCpuClockMeasurement();
  return code;
}
