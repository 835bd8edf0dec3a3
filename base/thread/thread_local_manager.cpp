#include "base/thread/thread_local_manager.h"

#include <algorithm>
#include <mutex>

#include "base/template/function_callback_vm0.h"
#include "base/thread/global_critical_section.h"

namespace VuskGameSDK4th::Base::Thread {
namespace {

struct StartupHandOver {
  std::mutex lock;
  StartupRegistrar registrar = nullptr;
  std::vector<Template::function_callback*> waiting;
};

// Never destroyed: managers may be built and ended during static initialisation and exit.
StartupHandOver& HandOver() {
  static auto* handOver = new StartupHandOver;
  return *handOver;
}

void HandOverStartup(Template::function_callback* callable) {
  StartupHandOver& h = HandOver();
  StartupRegistrar registrar = nullptr;
  {
    std::lock_guard<std::mutex> guard(h.lock);
    if (!h.registrar) {
      h.waiting.push_back(callable);
      return;
    }
    registrar = h.registrar;
  }
  registrar(callable);
}

// True when `callable` was still waiting (and is now deleted); false when the start-up list owns it.
bool WithdrawStartup(Template::function_callback* callable) {
  StartupHandOver& h = HandOver();
  std::lock_guard<std::mutex> guard(h.lock);
  auto found = std::find(h.waiting.begin(), h.waiting.end(), callable);
  if (found == h.waiting.end()) return false;
  h.waiting.erase(found);
  delete callable;
  return true;
}

}  // namespace

void InstallStartupRegistrar(StartupRegistrar registrar) {
  StartupHandOver& h = HandOver();
  std::vector<Template::function_callback*> waiting;
  {
    std::lock_guard<std::mutex> guard(h.lock);
    h.registrar = registrar;
    if (!registrar) return;
    waiting.swap(h.waiting);
  }
  for (Template::function_callback* callable : waiting) registrar(callable);
}

ThreadLocalManager* ThreadLocalManager::GetInstance() {
  return &Thread::GetLazySingleton<ThreadLocalManager>();
}

ThreadLocalManager::ThreadLocalManager()
    : m_StartupCallback(new Template::function_callback_vm0<ThreadLocalManager>(this, &ThreadLocalManager::DetachAll)) {
  HandOverStartup(m_StartupCallback);
}

ThreadLocalManager::~ThreadLocalManager() { WithdrawStartup(m_StartupCallback); }

void ThreadLocalManager::Add(ThreadLocalBase* local) {
  CCriticalLock lock(&m_Section);
  m_Locals.push_back(local);
}

void ThreadLocalManager::Remove(ThreadLocalBase* local) {
  CCriticalLock lock(&m_Section);
  std::erase(m_Locals, local);
}

void ThreadLocalManager::DetachAll() {
  CCriticalLock lock(&m_Section);
  for (ThreadLocalBase* local : m_Locals) local->SetDetached(true);
}

}  // namespace VuskGameSDK4th::Base::Thread
