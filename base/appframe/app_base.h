#pragma once
// The application object: one thread, one window and one interval timer.

#include <atomic>
#include <memory>

#include "base/appframe/window.h"
#include "base/thread/critical_section.h"
#include "base/thread/event.h"
#include "base/thread/thread.h"

namespace VuskGameSDK4th::Base::Timer {
class CIntervalTimer;
}

namespace VuskGameSDK4th::Base::AppFrame {

class IAppBase {
 public:
  /// The application's main function, run on the application thread.
  virtual void Main() = 0;
  /// Starts the application thread and waits for its window (main thread).
  virtual bool Run() = 0;
  /// Posts WM_CLOSE: the close question is asked.
  virtual void Close() = 0;
  /// Closes without the question.
  virtual void Quit() = 0;
  /// Pumps the thread's messages; false once the application is stopping.
  virtual bool ProcessMessages() = 0;
  virtual void Stop() = 0;
  virtual IWindow* GetWindow() = 0;
  virtual HWND GetHWnd() = 0;
  virtual Timer::CIntervalTimer* GetIntervalTimer() = 0;
  virtual ~IAppBase() = default;
};

/// The application object. Run and the destructor belong to the main thread; Close, Quit and Stop may be
/// called from any thread; everything else runs on the application thread, which creates, pumps and
/// destroys the window.
class CAppBase : public IAppBase, public IWinMsgHook, public Thread::CThread {
 public:
  /// The interval timer's thread starts here.
  CAppBase();
  /// Stops the application thread and waits for it before the window object goes.
  ~CAppBase() override;
  CAppBase(const CAppBase&) = delete;
  CAppBase& operator=(const CAppBase&) = delete;

  /// While ProcessMessages: WaitStop (16).
  void Main() override;
  /// Starts the application thread and waits up to 10000 ms for its window; true when a window object
  /// exists. False at once when the thread cannot be started.
  bool Run() override;
  void Close() override;
  /// Closes without asking; without a window the application just stops.
  void Quit() override;
  /// PumpMessages, then whether the application thread is still meant to run.
  bool ProcessMessages() override;
  /// Clears the application thread's running flag; the main loop sees it through ProcessMessages.
  void Stop() override;
  IWindow* GetWindow() override { return m_pWindow.load(); }
  HWND GetHWnd() override;
  Timer::CIntervalTimer* GetIntervalTimer() override { return m_pIntervalTimer.get(); }

  virtual void SetStopThreadsOnExit(bool stop) { m_bStopThreadsOnExit = stop; }
  virtual bool IsStopThreadsOnExit() { return m_bStopThreadsOnExit; }
  virtual void OnPreCreate() {}
  /// The application changes the window's creation parameters here.
  virtual void SetWindowInfo(CWindowInfo& info) {}
  virtual void OnExit() {}
  /// Asked when the window is closed (not after Quit); false keeps the application running.
  virtual bool OnCloseQuery() { return true; }
  /// Removes every pending message of the thread through TranslateMessage and DispatchMessageA.
  virtual void PumpMessages();
  virtual void CreateWindowObject();
  virtual void DestroyWindowObject();

  /// The application's own hook, first in its window's list: WM_CLOSE never reaches the default procedure
  /// (it stops the application, after the close question unless Quit asked); WM_DESTROY posts the quit
  /// message when the application stops the other threads at its end.
  LRESULT OnWinMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override;

 protected:
  void ThreadProc() override;
  /// Takes ownership of a new window object (the previous one is deleted).
  void SetWindowObject(IWindow* window);

 private:
  std::atomic<IWindow*> m_pWindow{nullptr};
  std::unique_ptr<Timer::CIntervalTimer> m_pIntervalTimer;  // built with the object, gone with it
  Thread::CEvent m_CreateWndEvent;
  std::atomic<bool> m_bQuit{false};
  std::atomic<bool> m_bStopThreadsOnExit{true};
  Thread::CCriticalSection m_CloseQueryLock;
};

}  // namespace VuskGameSDK4th::Base::AppFrame
