#include "graphics/graphics3d/direct3d8.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "base/auxiliary/debug_print.h"
#include "base/testing/log_capture.h"
#include "graphics/graphics3d/d3d_device_caps.h"
#include "platform/text_encoding.h"
#include "graphics/graphics3d/testing/graphics3d_fixture.h"
#include "platform/testing/test_process.h"

namespace graphics3dtest {
namespace {

using Direct3D8Test = Graphics3DTest;

// Helper process: leaves the Direct3D object of a window registered and ends the process normally, so the
// manager meets it at exit. Every debug line goes to the test.
int LeaveDirect3DAtExit(const std::string& dataHome) {
  setenv("XDG_DATA_HOME", dataHome.c_str(), 1);
  VuskGameSDK4th::Base::Auxiliary::SetDebugOutputObserver(
      [](const char* text) { platform::testing::HelperSend(platform::SjisToUtf8(text)); });
  g3d::AppWindowLink link;
  link.getHWnd = [] { return kWindow; };
  g3d::SetAppWindowLink(link);
  platform::testing::HelperSend(g3d::CDirect3D8Manager::GetInstance().Initialize(kWindow) ? "made" : "failed");
  std::exit(0);  // static destruction runs, the manager's included
}
[[maybe_unused]] const bool g_leaveDirect3DHelper =
    platform::testing::RunHelperIfRequested("leave-direct3d", &LeaveDirect3DAtExit);

const char* const kAttemptLines[] = {
    "CD3DDevice::CreateDevice() D3D_HAL/HardwareVertex での作成に失敗",
    "CD3DDevice::CreateDevice() D3D_HAL/SoftwareVertex での作成に失敗",
    "CD3DDevice::CreateDevice() D3D_SW/SoftwareVertex での作成に失敗",
    "CD3DDevice::CreateDevice() D3D_REF/SoftwareVertex での作成に失敗",
};
const char* const kAttemptPoints[] = {"CreateDevice:1:0x44", "CreateDevice:1:0x24", "CreateDevice:3:0x24",
                                      "CreateDevice:2:0x24"};
const char kOwnerLine[] = "CDirect3D8::CreateDevice() CreateDevice()に失敗[APIReturnValue:D3DERR_NOTAVAILABLE]";

TEST_F(Direct3D8Test, ManagerKeepsOneObjectPerWindow) {
  auto& manager = g3d::CDirect3D8Manager::GetInstance();
  EXPECT_EQ(manager.Get(kWindow), nullptr);
  manager.Finalize(kWindow);  // unknown: nothing happens

  enginetest::LogCapture log;
  ASSERT_TRUE(manager.Initialize(kWindow));
  g3d::CDirect3D8* first = manager.Get(kWindow);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->GetHWnd(), kWindow);
  EXPECT_FALSE(manager.Initialize(kWindow));
  EXPECT_EQ(log.Count("CDirect3DManager::Initialize() hWndにDirect3Dが複数作成されようとしました"), 1u);
  EXPECT_EQ(manager.Get(kWindow), first);
  EXPECT_EQ(manager.Get(reinterpret_cast<HWND>(0x7777)), nullptr);

  manager.Finalize(kWindow);
  EXPECT_EQ(manager.Get(kWindow), nullptr);
}

TEST_F(Direct3D8Test, AnObjectLeftAtExitIsReportedAndDeleted) {
  platform::testing::HelperProcess helper("leave-direct3d", m_DataHome.string());
  ASSERT_TRUE(helper.Started());
  std::vector<std::string> lines;
  for (std::string line; helper.Receive(&line);) lines.push_back(platform::Utf8ToSjis(line));
  EXPECT_EQ(helper.Wait(), 0);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0], "made");
  EXPECT_EQ(lines[1], "CDirect3D8Manager::~CDirect3D8Manager() Direct3Dが解放されずにいるものがあります");
}

// Each creation attempt fails in turn: every failure gives the owner's line with the result's name, then
// the attempt's own line, and the first attempt that works ends the list.
TEST_F(Direct3D8Test, CreationFallsBackThroughTheFourAttemptsInOrder) {
  const DWORD expectedType[] = {D3DDEVTYPE_HAL, D3DDEVTYPE_HAL, D3DDEVTYPE_SW, D3DDEVTYPE_REF};
  const DWORD expectedFlags[] = {0x44, 0x24, 0x24, 0x24};
  for (int failing = 0; failing < 4; ++failing) {
    SCOPED_TRACE(failing);
    platform::ClearFailures();
    for (int i = 0; i < failing; ++i) platform::InjectFailure(kAttemptPoints[i]);
    enginetest::LogCapture log;
    g3d::CD3DDevice* device = MakeDevice();
    ASSERT_NE(device, nullptr);
    ASSERT_FALSE(device->IsDeviceLost());

    std::vector<std::string> expected;
    for (int i = 0; i < failing; ++i) {
      expected.push_back(kOwnerLine);
      expected.push_back(kAttemptLines[i]);
    }
    EXPECT_EQ(log.Lines(), expected);
    D3DDEVICE_CREATION_PARAMETERS made{};
    device->GetDirect3DDevice()->GetCreationParameters(&made);
    EXPECT_EQ(made.DeviceType, expectedType[failing]);
    EXPECT_EQ(made.BehaviorFlags, expectedFlags[failing]);
    EXPECT_EQ(made.hFocusWindow, kWindow);
    g3d::CDirect3D8Manager::GetInstance().Finalize(kWindow);
  }
}

TEST_F(Direct3D8Test, AllFourAttemptsFailingLeaveADevicelessObjectWhoseCallsFail) {
  platform::InjectFailure("CreateDevice");
  enginetest::LogCapture log;
  g3d::CD3DDevice* device = MakeDevice();
  ASSERT_NE(device, nullptr);

  std::vector<std::string> expected;
  for (const char* line : kAttemptLines) {
    expected.push_back(kOwnerLine);
    expected.push_back(line);
  }
  expected.push_back("CD3DDevice::CreateDevice() 以降Direct3Dを使用することができません");
  EXPECT_EQ(log.Lines(), expected);

  log.Clear();
  EXPECT_EQ(device->GetDirect3DDevice(), nullptr);
  EXPECT_TRUE(device->IsDeviceLost());
  EXPECT_FALSE(device->IsInScene());
  EXPECT_FALSE(device->ClearTarget(0));
  EXPECT_FALSE(device->BeginScene());
  EXPECT_FALSE(device->EndScene());
  EXPECT_FALSE(device->Present());
  EXPECT_FALSE(device->EnableAlphaBlend(true));
  EXPECT_FALSE(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, "", 20));
  EXPECT_EQ(device->GetBackBuffer(), nullptr);
  EXPECT_EQ(device->CreateSurface(4, 4, D3DFMT_A8R8G8B8), nullptr);
  EXPECT_EQ(device->CreateTexture(4, 4, 1, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false, false), nullptr);
  EXPECT_EQ(device->CreateVertexShader(nullptr, nullptr), 0u);
  EXPECT_EQ(device->GetViewport().MaxZ, 1.0f);
  EXPECT_EQ(device->GetBackBufferFormat(), 0u);
  int w = -1, h = -1;
  device->GetScreenSize(w, h);
  EXPECT_EQ(w, 0);
  EXPECT_EQ(h, 0);
  // Nothing of this reached Direct3D, so nothing was logged.
  EXPECT_TRUE(log.Lines().empty());
}

TEST_F(Direct3D8Test, FailedDirect3DCreationShowsTheErrorBoxAndIsNotRegistered) {
  platform::InjectFailure("Direct3DCreate8", 1);
  enginetest::LogCapture log;
  EXPECT_FALSE(g3d::CDirect3D8Manager::GetInstance().Initialize(kWindow));
  EXPECT_EQ(g3d::CDirect3D8Manager::GetInstance().Get(kWindow), nullptr);

  const auto lines = log.Lines();
  // Without a Direct3D object the owner's create is silent: only the attempt lines remain.
  std::vector<std::string> expected(std::begin(kAttemptLines), std::end(kAttemptLines));
  expected.push_back("CD3DDevice::CreateDevice() 以降Direct3Dを使用することができません");
  expected.push_back("CDirect3D8::CDirect3D8() Direct3D作成に失敗しました");
  EXPECT_EQ(lines, expected);
  ASSERT_EQ(m_ErrorBoxes.size(), 1u);
  EXPECT_EQ(m_ErrorBoxes[0],
            "error|CDirect3D8::CDirect3D8() Direct3D作成に失敗しました\nDirectX8に対応したデバイスドライバが必要です。");
  // And no report was written.
  EXPECT_FALSE(std::filesystem::exists(m_DataHome / "Brenic" / "info.txt"));
}

TEST_F(Direct3D8Test, AdapterDisplayModeComesFromThePlatform) {
  platform::GetProfile().refreshHz = 75;
  g3d::CDirect3D8* d3d = MakeDirect3D();
  ASSERT_NE(d3d, nullptr);
  D3DDISPLAYMODE mode;
  ASSERT_TRUE(d3d->GetAdapterDisplayMode(mode, 0));
  EXPECT_EQ(mode.RefreshRate, 75u);
  EXPECT_EQ(mode.Format, D3DFMT_X8R8G8B8);

  enginetest::LogCapture log;
  EXPECT_FALSE(d3d->GetAdapterDisplayMode(mode, 3));
  EXPECT_EQ(mode.Width, 0u);
  EXPECT_EQ(mode.Format, 0u);
  EXPECT_EQ(log.Count("CDirect3D8::GetAdapterDisplayMode() GetAdapterDisplayMode()に失敗[APIReturnValue:D3DERR_INVALIDCALL]"),
            1u);
}

}  // namespace
}  // namespace graphics3dtest
