// The window the frame benchmarks draw into: an 800 x 600 client area whose frames go to memory, as on a
// headless run, linked to the software device with its data directory under the temporary directory.
#pragma once

#include <cstdlib>
#include <filesystem>

#include "graphics/graphics3d/app_window_link.h"
#include "graphics/graphics3d/d3d_device.h"
#include "graphics/graphics3d/direct3d8.h"
#include "graphics/graphics3d/direct3d8_manager.h"
#include "platform/present_target.h"
#include "platform/profile.h"

namespace benchwindow {

namespace g3d = VuskGameSDK4th::Base::Graphics::Graphics3D;

constexpr int kWidth = 800;
constexpr int kHeight = 600;
constexpr double kFrameBudgetMs = 1000.0 / 60.0;

class ClientArea : public platform::PresentTarget {
 public:
  void Present(const platform::PresentFrame&) override {}
  bool GetClientSize(int* width, int* height) override {
    *width = kWidth;
    *height = kHeight;
    return true;
  }
};

// Points the settings at `dataDir`, makes `window` the application window at 800 x 600 and sends its frames
// to `target`.
inline void LinkWindow(HWND window, const std::filesystem::path& dataDir, platform::PresentTarget* target) {
  // The benchmarks measure drawing a frame: one that repeats the last is drawn all the same.
  platform::GetProfile().repeatFrames = false;
  std::filesystem::create_directories(dataDir);
  setenv("XDG_DATA_HOME", dataDir.c_str(), 1);
  g3d::AppWindowLink link;
  link.getHWnd = [window] { return window; };
  link.isActive = [](HWND) { return true; };  // a device reset asks for an active window
  link.clientSize = [](HWND, int& w, int& h) {
    w = kWidth;
    h = kHeight;
    return true;
  };
  g3d::SetAppWindowLink(link);
  platform::RegisterPresentTarget(window, target);
}

// The software device of `window`, made once for the program; null when it cannot be made.
inline g3d::CD3DDevice* OpenDevice(HWND window, const char* dataName) {
  static ClientArea target;
  static g3d::CD3DDevice* device = [&]() -> g3d::CD3DDevice* {
    LinkWindow(window, std::filesystem::temp_directory_path() / dataName, &target);
    if (!g3d::CDirect3D8Manager::GetInstance().Initialize(window)) return nullptr;
    return g3d::CDirect3D8Manager::GetInstance().Get(window)->GetDevice();
  }();
  return device;
}

}  // namespace benchwindow
