#pragma once
// The start-up and shutdown callback lists. Each list is run once (start-up inside the start-up object's
// constructor, shutdown inside its destructor) with the entries present at that time, then emptied;
// entries added later are never run.

#include <vector>

#include "base/template/function_callback.h"
#include "base/template/function_callback_obj.h"
#include "base/thread/critical_section.h"

namespace VuskGameSDK4th::Base::AppFrame {

class CAppCallbackList {
 public:
  static CAppCallbackList& GetInstance();

  CAppCallbackList() = default;
  virtual ~CAppCallbackList() = default;
  CAppCallbackList(const CAppCallbackList&) = delete;
  CAppCallbackList& operator=(const CAppCallbackList&) = delete;

  /// Takes ownership of `callable`; null is ignored.
  void AddStartup(Template::function_callback* callable);
  void AddShutdown(Template::function_callback* callable);
  /// Calls every start-up entry in order (empty ones are skipped), then empties the list. Later additions
  /// are never run.
  void RunStartup();
  void RunShutdown();

 private:
  using List = std::vector<Template::function_callback_obj<void>>;
  static void _Run(List& list, bool& done, Thread::CCriticalSection& lock);

  Thread::CCriticalSection m_Lock;
  List m_Startup;
  List m_Shutdown;
  bool m_StartupDone = false;
  bool m_ShutdownDone = false;
};

/// Appends to the start-up list of the process; the list owns `callable` from here on (null: ignored).
void AddStartupCallback(Template::function_callback* callable);
/// Appends to the shutdown list of the process.
void AddShutdownCallback(Template::function_callback* callable);

}  // namespace VuskGameSDK4th::Base::AppFrame
