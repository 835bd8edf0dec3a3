#include "base/appframe/app_callback_list.h"

#include "base/thread/global_critical_section.h"
#include "base/thread/thread_local_manager.h"

namespace VuskGameSDK4th::Base::AppFrame {
namespace {

// The thread library sits below this one: its ThreadLocal manager hands its start-up callback to this list
// through the registrar installed here (callbacks made before this point wait for it).
const bool g_ThreadStartupRegistrarInstalled = (Thread::InstallStartupRegistrar(&AddStartupCallback), true);

}  // namespace

CAppCallbackList& CAppCallbackList::GetInstance() { return Thread::GetLazySingleton<CAppCallbackList>(); }

void CAppCallbackList::AddStartup(Template::function_callback* callable) {
  if (!callable) return;
  Template::function_callback_obj<void> holder(callable);
  Thread::CCriticalLock lock(&m_Lock);
  // After the run nothing would ever call it: the holder deletes it right away.
  if (!m_StartupDone) m_Startup.push_back(holder);
}

void CAppCallbackList::AddShutdown(Template::function_callback* callable) {
  if (!callable) return;
  Template::function_callback_obj<void> holder(callable);
  Thread::CCriticalLock lock(&m_Lock);
  if (!m_ShutdownDone) m_Shutdown.push_back(holder);
}

void CAppCallbackList::_Run(List& list, bool& done, Thread::CCriticalSection& section) {
  List taken;
  {
    Thread::CCriticalLock lock(&section);
    if (done) return;
    done = true;
    taken.swap(list);
  }
  // Run without the lock: a callback may register further callbacks (which are then never run).
  for (const auto& holder : taken)
    if (!holder.IsEmpty()) holder.Call();
}

void CAppCallbackList::RunStartup() { _Run(m_Startup, m_StartupDone, m_Lock); }

void CAppCallbackList::RunShutdown() { _Run(m_Shutdown, m_ShutdownDone, m_Lock); }

void AddStartupCallback(Template::function_callback* callable) {
  CAppCallbackList::GetInstance().AddStartup(callable);
}

void AddShutdownCallback(Template::function_callback* callable) {
  CAppCallbackList::GetInstance().AddShutdown(callable);
}

}  // namespace VuskGameSDK4th::Base::AppFrame
