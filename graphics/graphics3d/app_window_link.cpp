#include "graphics/graphics3d/app_window_link.h"

#include <mutex>

#include "platform/present_target.h"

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
  return fn ? fn() : nullptr;
}

bool IsAppWindowActive(HWND window) {
  const auto fn = Member(&AppWindowLink::isActive);
  return fn ? fn(window) : window != nullptr;
}

void GetAppClientSize(HWND window, int& width, int& height) {
  width = 0;
  height = 0;
  const auto fn = Member(&AppWindowLink::clientSize);
  if (fn) {
    if (!fn(window, width, height)) width = height = 0;
    return;
  }
  // A window without a presentation target gets the back-buffer size the stand-in device gives it.
  width = 640;
  height = 480;
  struct Size {
    int* w;
    int* h;
  } size{&width, &height};
  platform::WithPresentTarget(
      window,
      [](platform::PresentTarget* target, void* context) {
        auto* s = static_cast<Size*>(context);
        if (target && !target->GetClientSize(s->w, s->h)) *s->w = *s->h = 0;
      },
      &size);
}

void ShowAppErrorBox(const char* text, const char* caption) {
  const auto fn = Member(&AppWindowLink::showErrorBox);
  if (fn) fn(text, caption);
}

}  // namespace VuskGameSDK4th::Base::Graphics::Graphics3D
