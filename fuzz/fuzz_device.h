// The software Direct3D device a target draws with: a small client area whose frames go nowhere, made once
// for the process, so loaders that build textures and draw them run their whole path.
#pragma once

#include <cstdint>

#include "graphics/graphics3d/app_window_link.h"
#include "graphics/graphics3d/d3d_device.h"
#include "graphics/graphics3d/direct3d8.h"
#include "graphics/graphics3d/direct3d8_manager.h"
#include "platform/present_target.h"

namespace fuzzdevice {

namespace g3d = VuskGameSDK4th::Base::Graphics::Graphics3D;

// Small, so a draw costs little; loaders place things by screen coordinates and get clipped like any other.
constexpr int kWidth = 320;
constexpr int kHeight = 240;

class Discard : public platform::PresentTarget {
 public:
  void Present(const platform::PresentFrame&) override {}
  bool GetClientSize(int* width, int* height) override {
    *width = kWidth;
    *height = kHeight;
    return true;
  }
};

// The device, or null when it cannot be made (the target then runs without drawing).
inline g3d::CD3DDevice* Device() {
  static g3d::CD3DDevice* device = []() -> g3d::CD3DDevice* {
    static Discard target;
    HWND window = reinterpret_cast<HWND>(static_cast<intptr_t>(0x6675));
    g3d::AppWindowLink link;
    link.getHWnd = [window] { return window; };
    link.clientSize = [](HWND, int& w, int& h) {
      w = kWidth;
      h = kHeight;
      return true;
    };
    g3d::SetAppWindowLink(link);
    platform::RegisterPresentTarget(window, &target);
    if (!g3d::CDirect3D8Manager::GetInstance().Initialize(window)) return nullptr;
    return g3d::CDirect3D8Manager::GetInstance().Get(window)->GetDevice();
  }();
  return device;
}

// Runs `draw` between a clear and the end of a scene (only the drawing when there is no device).
template <typename F>
void Frame(F&& draw) {
  g3d::CD3DDevice* device = Device();
  if (device == nullptr) {
    draw();
    return;
  }
  device->ClearTarget(0xFF000000);
  device->BeginScene();
  draw();
  device->EndScene();
}

}  // namespace fuzzdevice
