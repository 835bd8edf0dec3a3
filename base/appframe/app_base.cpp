#include "base/appframe/app_base.h"

#include "base/appframe/app_manager.h"
#include "base/auxiliary/debug_print.h"
#include "base/thread/thread_manager.h"
#include "base/timer/interval_timer.h"
#include "platform/close_signal.h"

namespace VuskGameSDK4th::Base::AppFrame {
namespace {
// One close question at a time in the whole process (the game and the debug window are two
// application objects on two threads).
std::atomic<bool> g_closeQueryInProgress{false};
}  // namespace

CAppBase::CAppBase() : m_pIntervalTimer(new Timer::CIntervalTimer) { m_CreateWndEvent.Reset(); }

CAppBase::~CAppBase() {
  // The application thread uses the window object until it ends: wait for it before deleting the object.
  Stop();
  Join();
  DestroyWindowObject();
  m_pIntervalTimer.reset();  // kills its entries and joins its thread
}

void CAppBase::Main() {
  while (ProcessMessages()) WaitStop(16);
}

bool CAppBase::Run() {
  if (!Start(0)) {
    m_pIntervalTimer->Stop();  // the application will never run: its timer must not keep the process alive
    return false;
  }
  if (m_CreateWndEvent.Wait(10000) == WAIT_TIMEOUT)
    Auxiliary::DebugPrint("CAppBase::Run() m_CreateWndEventがタイムアウトした");
  return GetWindow() != nullptr;
}

HWND CAppBase::GetHWnd() {
  IWindow* window = GetWindow();
  return window ? window->GetHWnd() : nullptr;
}

void CAppBase::Close() {
  if (HWND hwnd = GetHWnd()) PostMessageA(hwnd, WM_CLOSE, 0, 0);
}

void CAppBase::Quit() {
  m_bQuit = true;
  HWND hwnd = GetHWnd();
  if (!hwnd || !PostMessageA(hwnd, WM_CLOSE, 0, 0)) Stop();
}

bool CAppBase::ProcessMessages() {
  PumpMessages();
  // SIGTERM, SIGINT or SIGHUP: the session ends, a tool or the terminal asks, or the terminal is closed; or
  // the display went away (the X server ended with the session). The application whose end ends the program
  // (not the debug window's) closes as by the window's button, without the question nobody would be there
  // to answer, so that the exit writes what it always writes.
  if (!m_bStopThreadsOnExit) return IsRunning();
  if (const int signal = platform::TakeCloseSignal()) {
    if (signal == platform::kDisplayLost)
      Auxiliary::DebugPrint("CAppBase::ProcessMessages() 画面との接続が切れたので閉じます");
    else
      Auxiliary::DebugPrint("CAppBase::ProcessMessages() 終了のシグナル(%d)を受けたので閉じます", signal);
    Quit();
    PumpMessages();
  }
  return IsRunning();
}

void CAppBase::Stop() { Thread::CThread::Stop(); }

void CAppBase::PumpMessages() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}

void CAppBase::SetWindowObject(IWindow* window) {
  delete m_pWindow.exchange(window);
}

void CAppBase::CreateWindowObject() {
  DestroyWindowObject();
  SetWindowObject(new CWindow);
}

void CAppBase::DestroyWindowObject() { SetWindowObject(nullptr); }

LRESULT CAppBase::OnWinMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_DESTROY:
      if (m_bStopThreadsOnExit) PostQuitMessage(0);
      return 0;
    case WM_CLOSE: {
      if (m_bQuit) {
        Stop();
        return 1;
      }
      Thread::CCriticalLock lock(&m_CloseQueryLock);
      // A close arriving while the question is open (its message box pumps messages) is dropped.
      if (g_closeQueryInProgress.exchange(true)) return 1;
      const bool close = OnCloseQuery();
      g_closeQueryInProgress = false;
      lock.Leave();
      if (close) Stop();
      return 1;
    }
    default:
      return 0;
  }
}

void CAppBase::ThreadProc() {
  if (!m_pIntervalTimer->IsRunning()) m_pIntervalTimer->Start(0);
  CreateWindowObject();
  m_bQuit = false;
  auto& manager = CAppManager::GetInstance();
  manager.RegisterAppBase(this);
  manager.AddWinMsgHook(this);
  CWindowInfo info;
  OnPreCreate();
  SetWindowInfo(info);
  IWindow* window = GetWindow();
  if (window && window->Create(info)) {
    BringWindowToTop(window->GetHWnd());
    m_CreateWndEvent.Set();
    Main();
    OnExit();
    window->Destroy();
    PostMessageA(window->GetHWnd(), WM_DESTROY, 0, 0);  // the handle is null now: the thread's own queue
    PumpMessages();
    m_pIntervalTimer->Stop();
    if (m_bStopThreadsOnExit) Thread::CThreadManager::GetInstance()->StopAll();
    Stop();
    manager.RemoveWinMsgHook(this);
    manager.UnregisterAppBase(this);
    return;
  }
  DestroyWindowObject();
  Auxiliary::DebugPrint("CAppBase::ThreadProc() ウィンドウ作成に失敗しました");
  m_CreateWndEvent.Set();
  m_pIntervalTimer->Stop();
  manager.UnregisterAppBase(this);
  // Without a window the program cannot go on; threads left running would keep the main thread waiting
  // for ever, so they are stopped as at a normal end.
  if (m_bStopThreadsOnExit) Thread::CThreadManager::GetInstance()->StopAll();
}

}  // namespace VuskGameSDK4th::Base::AppFrame
