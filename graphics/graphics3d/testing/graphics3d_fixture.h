#pragma once
// A headless application window for the device tests: the window link answers with a made-up handle whose
// client area is 800 x 600, the per-user data folder lives in a fresh temporary folder, and everything the
// platform profile or the link was told is undone after each test.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "base/testing/temp_folder.h"
#include "graphics/graphics3d/app_window_link.h"
#include "graphics/graphics3d/d3d_device.h"
#include "graphics/graphics3d/direct3d8.h"
#include "graphics/graphics3d/direct3d8_manager.h"
#include "platform/testing/d3d8_hooks.h"
#include "platform/present_target.h"
#include "platform/testing/recording_device.h"
#include "platform/profile.h"

namespace graphics3dtest {

namespace g3d = VuskGameSDK4th::Base::Graphics::Graphics3D;

inline HWND const kWindow = reinterpret_cast<HWND>(static_cast<intptr_t>(0x5151));

// The window's presentation target, so the stand-in device sizes its back buffer as the window link does.
class ClientAreaTarget : public platform::PresentTarget {
 public:
  void Present(const platform::PresentFrame&) override {}
  bool GetClientSize(int* width, int* height) override {
    *width = 800;
    *height = 600;
    return true;
  }
};

class Graphics3DTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Named by this run's tag: another checkout running the same test at the same time has a folder of its own.
    m_DataHome = std::filesystem::temp_directory_path() /
                 ("g3d_test_" + enginetest::RunTag() + "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(m_DataHome);
    std::filesystem::create_directories(m_DataHome);
    const char* saved = std::getenv("XDG_DATA_HOME");
    m_HadDataHome = saved != nullptr;
    if (saved) m_SavedDataHome = saved;
    setenv("XDG_DATA_HOME", m_DataHome.c_str(), 1);
    g3d::AppWindowLink link;
    link.getHWnd = [] { return kWindow; };
    link.isActive = [this](HWND) { return m_Active; };
    link.clientSize = [](HWND, int& w, int& h) {
      w = 800;
      h = 600;
      return true;
    };
    link.showErrorBox = [this](const char* text, const char* caption) {
      m_ErrorBoxes.push_back(std::string(caption) + "|" + text);
    };
    g3d::SetAppWindowLink(link);
    platform::RegisterPresentTarget(kWindow, &m_Target);
  }

  void TearDown() override {
    g3d::CDirect3D8Manager::GetInstance().Finalize(kWindow);
    platform::ForceCooperativeLevel(D3D_OK);
    platform::ClearFailures();
    platform::ResetProfile();
    g3d::SetAppWindowLink({});
    platform::RegisterPresentTarget(kWindow, nullptr);
    if (m_HadDataHome)
      setenv("XDG_DATA_HOME", m_SavedDataHome.c_str(), 1);
    else
      unsetenv("XDG_DATA_HOME");
    std::filesystem::remove_all(m_DataHome);
  }

  /// The Direct3D object of the window through the manager, as the draw frame makes it.
  g3d::CDirect3D8* MakeDirect3D() {
    if (!g3d::CDirect3D8Manager::GetInstance().Initialize(kWindow)) return nullptr;
    return g3d::CDirect3D8Manager::GetInstance().Get(kWindow);
  }
  g3d::CD3DDevice* MakeDevice() {
    g3d::CDirect3D8* d3d = MakeDirect3D();
    return d3d ? d3d->GetDevice() : nullptr;
  }

  /// Puts a recorder between the device wrapper and its Direct3D device; the wrapper owns it.
  platform::RecordingDevice* Record(g3d::CD3DDevice* device) {
    auto* recorder = new platform::RecordingDevice(device->GetDirect3DDevice());
    device->ReplaceDirect3DDeviceForTesting(recorder);
    return recorder;
  }
  static std::vector<std::string> CallsOf(const platform::RecordingDevice* recorder) {
    std::vector<std::string> calls;
    for (const auto& c : recorder->Calls())
      if (c.call.compare(0, 3, "Get") != 0 && c.call != "TestCooperativeLevel()") calls.push_back(c.call);
    return calls;
  }

  DWORD RenderState(g3d::CD3DDevice* device, D3DRENDERSTATETYPE state) {
    DWORD value = 0xDEADBEEF;
    device->GetDirect3DDevice()->GetRenderState(state, &value);
    return value;
  }
  DWORD StageState(g3d::CD3DDevice* device, DWORD stage, D3DTEXTURESTAGESTATETYPE type) {
    DWORD value = 0xDEADBEEF;
    device->GetDirect3DDevice()->GetTextureStageState(stage, type, &value);
    return value;
  }

  ClientAreaTarget m_Target;
  std::filesystem::path m_DataHome;
  std::string m_SavedDataHome;
  bool m_HadDataHome = false;
  bool m_Active = true;
  std::vector<std::string> m_ErrorBoxes;
};

}  // namespace graphics3dtest
