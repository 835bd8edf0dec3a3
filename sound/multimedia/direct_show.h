#pragma once
// The graph makers: one COM-initialised CDirectShow per window, kept by the process-wide manager.

#include <vector>

#include "base/thread/critical_section.h"
#include "platform/dshow/dshow.h"

namespace VuskGameSDK4th::Base::Multimedia {

class CDirectShow {
 public:
  /// Initialises COM on the calling thread for as long as the object lives.
  explicit CDirectShow(HWND window);
  virtual ~CDirectShow();
  CDirectShow(const CDirectShow&) = delete;
  CDirectShow& operator=(const CDirectShow&) = delete;

  HWND GetHWnd() const { return m_hWnd; }
  /// A new filter graph, or null.
  IGraphBuilder* CreateGraphBuilder();
  void ReleaseGraphBuilder(IGraphBuilder* graph);

 private:
  HWND m_hWnd;
  bool m_bComInitialized = false;
};

class CDirectShowManager {
 public:
  static CDirectShowManager& GetInstance();

  /// Registers a CDirectShow for the window unless it has one; true.
  bool Initialize(HWND window);
  /// The window's CDirectShow, or null.
  CDirectShow* Get(HWND window);

  virtual ~CDirectShowManager();
  CDirectShowManager(const CDirectShowManager&) = delete;
  CDirectShowManager& operator=(const CDirectShowManager&) = delete;

 private:
  CDirectShowManager();
  friend struct CDirectShowManagerAccess;

  std::vector<CDirectShow*> m_List;
  Thread::CCriticalSection m_Section;
};

}  // namespace VuskGameSDK4th::Base::Multimedia
