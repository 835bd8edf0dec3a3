#include "base/appframe/debug_window_app.h"

#include <memory>
#include <mutex>

#include "base/appframe/app_callback_list.h"
#include "base/appframe/window_info.h"
#include "base/auxiliary/debug_window.h"
#include "base/template/function_callback.h"

namespace VuskGameSDK4th::Base::AppFrame {

namespace {

std::mutex g_Mutex;
std::unique_ptr<CDebugWindowApp> g_App;

// At the end of the process: close the window and end its thread (the object's destructor joins it).
void EndDebugWindow() {
  std::unique_ptr<CDebugWindowApp> app;
  {
    std::lock_guard<std::mutex> lock(g_Mutex);
    app = std::move(g_App);
  }
  if (!app) return;
  app->Quit();
  app->Stop();
  app.reset();
}

HWND StartDebugWindow(DWORD* threadId) {
  std::lock_guard<std::mutex> lock(g_Mutex);
  if (!g_App) {
    g_App = std::make_unique<CDebugWindowApp>();
    if (!g_App->Run()) {
      g_App.reset();
      return nullptr;
    }
    AddShutdownCallback(new Template::function_callback_v(&EndDebugWindow));
  }
  if (threadId) *threadId = g_App->GetThreadId();
  return g_App->GetHWnd();
}

}  // namespace

CDebugWindowApp::CDebugWindowApp() { SetStopThreadsOnExit(false); }

CDebugWindowApp::~CDebugWindowApp() {
  Stop();
  Join();
}

void CDebugWindowApp::SetWindowInfo(CWindowInfo& info) {
  info.m_ClassName = "LISTBOX";
  info.m_Title = "デバッグ表示";
  info.m_bCenter = false;
  info.m_X = 0;
  info.m_Y = 0;
  info.m_Width = 300;
  info.m_Height = 150;
  info.m_bClientSize = true;
  info.m_Style = WS_VISIBLE | WS_OVERLAPPEDWINDOW | WS_VSCROLL | LBS_NOINTEGRALHEIGHT;
  info.m_ExStyle = 0;
}

void RegisterDebugWindowApp() { Auxiliary::SetDebugWindowStarter(&StartDebugWindow); }

}  // namespace VuskGameSDK4th::Base::AppFrame
