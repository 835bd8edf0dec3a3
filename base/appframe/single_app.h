#pragma once
// The single-instance guard: a named mutex whose name is the program's own path, so a second copy of the
// same program file finds it taken. A copy of the program in another folder is another name.

#include "platform/win_types.h"

namespace VuskGameSDK4th::Base::AppFrame {

class CSingleApp {
 public:
  /// Creates the owned mutex named by the program's full path (at most 260 characters), every '\'
  /// turned into '/' and upper-cased.
  CSingleApp();
  /// Closes the handle without releasing it; the mutex is free once the process has no handle left.
  virtual ~CSingleApp();
  CSingleApp(const CSingleApp&) = delete;
  CSingleApp& operator=(const CSingleApp&) = delete;

  /// False only when the mutex already existed. A mutex that could not be made counts as a first
  /// instance: the guard never keeps the game from starting on its own failure.
  bool IsFirstInstance() const { return m_FirstInstance; }

 private:
  HANDLE m_Mutex = nullptr;
  bool m_FirstInstance = true;
};

}  // namespace VuskGameSDK4th::Base::AppFrame
