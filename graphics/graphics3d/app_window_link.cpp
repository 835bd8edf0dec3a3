#include "graphics/graphics3d/app_window_link.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "base/appframe/app_base.h"
#include "base/appframe/app_manager.h"
#include "platform/win_user.h"

namespace VuskGameSDK4th::Base::Graphics::Graphics3D {
namespace {

// Every device lookup asks for the window, so the link is read without a lock: each SetAppWindowLink
// publishes a new link that is never changed or freed afterwards (they are set a handful of times, by
// tests and tools), and a reader uses whichever one was current when it looked.
std::mutex& LinkMutex() {
  static std::mutex mutex;
  return mutex;
}

std::vector<std::unique_ptr<const AppWindowLink>>& PublishedLinks() {
  // Never destroyed: a thread still drawing while the process exits may hold one of them.
  static auto* links = new std::vector<std::unique_ptr<const AppWindowLink>>();
  return *links;
}

std::atomic<const AppWindowLink*>& CurrentLink() {
  static const AppWindowLink* const empty = new AppWindowLink();
  static std::atomic<const AppWindowLink*> current{empty};
  return current;
}

const AppWindowLink& Link() { return *CurrentLink().load(std::memory_order_acquire); }

}  // namespace

void SetAppWindowLink(AppWindowLink link) {
  std::lock_guard<std::mutex> lock(LinkMutex());
  auto published = std::make_unique<const AppWindowLink>(std::move(link));
  CurrentLink().store(published.get(), std::memory_order_release);
  PublishedLinks().push_back(std::move(published));
}

HWND GetAppHWnd() {
  const AppWindowLink& link = Link();
  if (link.getHWnd) return link.getHWnd();
  // The application manager stands from its first use to the process's end.
  static AppFrame::CAppManager& apps = AppFrame::CAppManager::GetInstance();
  return apps.GetHWnd();
}

bool IsAppWindowActive(HWND window) {
  const auto& fn = Link().isActive;
  if (fn) return fn(window);
  if (!window) return false;
  AppFrame::IAppBase* app = AppFrame::CAppManager::GetInstance().GetAppBase(window);
  AppFrame::IWindow* object = app ? app->GetWindow() : nullptr;
  return object && object->IsActive();
}

void GetAppClientSize(HWND window, int& width, int& height) {
  width = 0;
  height = 0;
  const auto& fn = Link().clientSize;
  if (fn) {
    if (!fn(window, width, height)) width = height = 0;
    return;
  }
  RECT client{};
  if (!GetClientRect(window, &client)) return;
  width = client.right - client.left;
  height = client.bottom - client.top;
}

void ShowAppErrorBox(const char* text, const char* caption) {
  const auto& fn = Link().showErrorBox;
  if (fn)
    fn(text, caption);
  else
    MessageBoxA(nullptr, text, caption, MB_OK | MB_ICONERROR);
}

}  // namespace VuskGameSDK4th::Base::Graphics::Graphics3D
