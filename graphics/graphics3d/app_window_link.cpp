#include "graphics/graphics3d/app_window_link.h"

#include <mutex>

#include "base/appframe/app_base.h"
#include "base/appframe/app_manager.h"
#include "platform/win_user.h"

namespace VuskGameSDK4th::Base::Graphics::Graphics3D {
namespace {

std::mutex& LinkMutex() {
  static std::mutex mutex;
  return mutex;
}

AppWindowLink& Link() {
  static AppWindowLink link;
  return link;
}

template <class F>
F Member(F AppWindowLink::*member) {
  std::lock_guard<std::mutex> lock(LinkMutex());
  return Link().*member;
}

}  // namespace

void SetAppWindowLink(AppWindowLink link) {
  std::lock_guard<std::mutex> lock(LinkMutex());
  Link() = std::move(link);
}

HWND GetAppHWnd() {
  const auto fn = Member(&AppWindowLink::getHWnd);
  return fn ? fn() : AppFrame::CAppManager::GetInstance().GetHWnd();
}

bool IsAppWindowActive(HWND window) {
  const auto fn = Member(&AppWindowLink::isActive);
  if (fn) return fn(window);
  if (!window) return false;
  AppFrame::IAppBase* app = AppFrame::CAppManager::GetInstance().GetAppBase(window);
  AppFrame::IWindow* object = app ? app->GetWindow() : nullptr;
  return object && object->IsActive();
}

void GetAppClientSize(HWND window, int& width, int& height) {
  width = 0;
  height = 0;
  const auto fn = Member(&AppWindowLink::clientSize);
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
  const auto fn = Member(&AppWindowLink::showErrorBox);
  if (fn)
    fn(text, caption);
  else
    MessageBoxA(nullptr, text, caption, MB_OK | MB_ICONERROR);
}

}  // namespace VuskGameSDK4th::Base::Graphics::Graphics3D
