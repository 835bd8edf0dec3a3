#include "platform/present_target.h"

#include <algorithm>
#include <map>
#include <cstdint>
#include <mutex>

namespace platform {
namespace {

std::mutex g_mutex;
std::map<HWND, PresentTarget*>& Targets() {
  static std::map<HWND, PresentTarget*> targets;
  return targets;
}

}  // namespace

void RegisterPresentTarget(HWND window, PresentTarget* target) {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (target)
    Targets()[window] = target;
  else
    Targets().erase(window);
}

void WithPresentTarget(HWND window, void (*fn)(PresentTarget* target, void* context), void* context) {
  std::lock_guard<std::mutex> lock(g_mutex);
  auto it = Targets().find(window);
  fn(it == Targets().end() ? nullptr : it->second, context);
}

}  // namespace platform
