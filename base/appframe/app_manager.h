#pragma once
// Maps threads and window handles to their application object and frame, so that code on an application
// thread (or a thread attached to it) finds its window without a global pointer.

#include <vector>

#include "base/appframe/app_frame.h"
#include "base/thread/critical_section.h"
#include "base/thread/global_critical_section.h"

namespace VuskGameSDK4th::Base::AppFrame {

class CAppManager {
 public:
  /// The lazily created process-wide manager.
  static CAppManager& GetInstance();
  /// Takes the attaching step back: nothing may reach the manager once it is gone.
  virtual ~CAppManager();

  // A handle of 0 means the calling thread: its entry is the one it owns or is attached to. Otherwise the
  // entry is the one whose application's window handle is `hwnd`.

  /// Sets the application of the entry; without one, appends an entry owned by the calling thread.
  void RegisterAppBase(IAppBase* app, HWND hwnd = nullptr);
  void RegisterAppFrame(IAppFrame* frame, HWND hwnd = nullptr);
  /// Clears it in the first entry holding it; the entry goes when its frame is null too.
  void UnregisterAppBase(IAppBase* app);
  void UnregisterAppFrame(IAppFrame* frame);
  IAppBase* GetAppBase(HWND hwnd = nullptr);
  IAppFrame* GetAppFrame(HWND hwnd = nullptr);
  /// The window handle of the calling thread's application; null on a thread without one.
  HWND GetHWnd();
  /// Attaches the calling thread to every entry owned by `ownerThreadId`.
  void AttachThread(DWORD ownerThreadId);
  void AddWinMsgHook(IWinMsgHook* hook, HWND hwnd = nullptr);
  void RemoveWinMsgHook(IWinMsgHook* hook, HWND hwnd = nullptr);

  /// For tests: the threads attached to the entries owned by `ownerThreadId`.
  std::vector<DWORD> GetAttachedThreads(DWORD ownerThreadId);

  /// The id the manager keys the calling thread by (GetCurrentThreadId).
  static DWORD CallingThreadId();

 private:
  struct Entry {
    DWORD owner;
    IAppBase* app;
    IAppFrame* frame;
    std::vector<DWORD> attached;
  };
  Entry* Find(HWND hwnd);
  IWindow* WindowOf(HWND hwnd);

  template <class T>
  friend T& Thread::GetLazySingleton();
  /// Registers AttachThread as the thread layer's way of attaching an engine thread.
  CAppManager();

  Thread::CCriticalSection m_Lock;
  std::vector<Entry> m_Entries;
};

}  // namespace VuskGameSDK4th::Base::AppFrame
