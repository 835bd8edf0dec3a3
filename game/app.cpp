#include "game/app.h"

#include "base/appframe/app_initializer.h"
#include "base/appframe/app_manager.h"
#include "base/auxiliary/debug_print.h"
#include "platform/win_input.h"

using namespace VuskGameSDK4th::Base;

CApp::CApp() {
  const AppFrame::CInitializerScript& script = AppFrame::CAppInitializer::GetInitializerScript();
  // Without the key the timer keeps its default of 60; only a value that is given is checked (and a bad
  // one logged).
  if (!script.GetString("FPS").empty()) m_FPSTimer.SetFPS(script.GetInt("FPS"));
  m_Width = script.GetInt("WindowWidth");
  m_Height = script.GetInt("WindowHeight");
  m_pKeyboard = std::make_unique<Input::CKeyboard>();
  m_pMouse = std::make_unique<Input::CMouse>();
  m_VirtualKey.Bind(0, m_pMouse.get(), Input::IMouse::kLeft);
  m_VirtualKey.Bind(0, m_pKeyboard.get(), VK_SPACE);
  m_VirtualKey.Bind(1, m_pMouse.get(), Input::IMouse::kRight);
  m_VirtualKey.Bind(1, m_pKeyboard.get(), VK_RETURN);
  m_VirtualKey.Bind(1, m_pKeyboard.get(), VK_ESCAPE);
  m_VirtualKey.Bind(2, m_pKeyboard.get(), VK_PRIOR);
  m_VirtualKey.Bind(3, m_pKeyboard.get(), VK_NEXT);
  m_VirtualKey.Bind(4, m_pKeyboard.get(), VK_CONTROL);
  AppFrame::CAppManager::GetInstance().AddWinMsgHook(this);
}

CApp::~CApp() { AppFrame::CAppManager::GetInstance().RemoveWinMsgHook(this); }

LRESULT CApp::OnWinMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != WM_PAINT) return 0;
  ValidateRect(hwnd, nullptr);
  return 1;
}

void CApp::KeepClientSize() {
  HWND hwnd = GetHWnd();
  AppFrame::IAppBase* app = GetAppBase();
  AppFrame::IWindow* window = app ? app->GetWindow() : nullptr;
  if (!hwnd || !window || IsIconic(hwnd)) return;
  RECT client{};
  GetClientRect(hwnd, &client);
  if (client.right != m_Width || client.bottom != m_Height) window->SetClientSize(m_Width, m_Height);
}

void CApp::Frame(bool active) {
  if (!active) {
    // While another program has the focus the game neither reads input nor runs: the first two frames
    // after it comes back must not see the click that activated it.
    m_pKeyboard->DisableForFrames(2);
    m_pMouse->DisableForFrames(2);
    m_FPSTimer.WaitFrame();
    return;
  }
  m_pKeyboard->Update();
  m_pMouse->Update();
  m_FPSTimer.BeginFrame();
  for (int key = 0; key <= 4; ++key)
    if (m_VirtualKey.IsPressed(key)) Auxiliary::DebugModePrint("CApp::Main() 仮想キー%dが押された", key);
  m_FPSTimer.CheckOverrun();
  m_FPSTimer.WaitFrame();
}

void CApp::Main() {
  while (ProcessMessages()) {
    KeepClientSize();
    AppFrame::IAppBase* app = GetAppBase();
    AppFrame::IWindow* window = app ? app->GetWindow() : nullptr;
    Frame(window && window->IsActive() && !window->IsIconic());
  }
}
