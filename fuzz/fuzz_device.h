// The software Direct3D device a target draws with: a small client area whose frames go nowhere, made once
// for the process, so loaders that build textures and draw them run their whole path.
#pragma once

#include <cstdint>

#include "graphics/graphics3d/app_window_link.h"
#include "graphics/graphics3d/d3d_device.h"
#include "graphics/graphics3d/direct3d8.h"
#include "graphics/graphics3d/direct3d_draw_frame.h"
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

// The draw frame over the device (made once, with the window it draws to), as a game frame takes it.
inline g3d::CDirect3DDrawFrame* DrawFrame() {
  static g3d::CDirect3DDrawFrame* frame = [] {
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
    return new g3d::CDirect3DDrawFrame();
  }();
  return frame;
}

// The device, or null when it cannot be made (the target then runs without drawing).
inline g3d::CD3DDevice* Device() { return DrawFrame()->GetDevice(); }

// Runs `draw` between a clear and the end of a scene (only the drawing when there is no device). With
// `present`, the frame is then presented as the game ends each of its frames, so the device keeps only the
// last frame's draws to repeat; a target that draws many small frames an input does better without, as the
// device then stops keeping draws once one endless frame has more than it keeps.
template <typename F>
void Frame(F&& draw, bool present = false) {
  g3d::CD3DDevice* device = Device();
  if (device == nullptr) {
    draw();
    return;
  }
  device->ClearTarget(0xFF000000);
  device->BeginScene();
  draw();
  device->EndScene();
  if (present) device->Present();
}

}  // namespace fuzzdevice
