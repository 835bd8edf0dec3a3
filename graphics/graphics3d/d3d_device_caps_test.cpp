#include "graphics/graphics3d/d3d_device_caps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <future>

#include "base/auxiliary/cpuid.h"
#include "base/auxiliary/path_functions.h"
#include "base/auxiliary/system_functions.h"
#include "base/testing/log_capture.h"
#include "graphics/graphics3d/testing/graphics3d_fixture.h"
#include "platform/text_encoding.h"
#include "platform/win_time.h"

namespace graphics3dtest {
namespace {

namespace aux = VuskGameSDK4th::Base::Auxiliary;

class DeviceCapsTest : public Graphics3DTest {
 protected:
  g3d::CD3DDeviceCaps* MakeCaps() {
    g3d::CDirect3D8* d3d = MakeDirect3D();
    return d3d ? d3d->GetDeviceCaps() : nullptr;
  }

  // The report's lines, back in Shift-JIS so they compare with this file's literals (once the report of the
  // window's device, if any, is written).
  std::vector<std::string> ReportLines() {
    if (g3d::CDirect3D8* d3d = g3d::CDirect3D8Manager::GetInstance().Get(kWindow))
      if (d3d->GetDeviceCaps()) d3d->GetDeviceCaps()->WaitForSystemReport();
    std::ifstream in(m_DataHome / "Brenic" / "info.txt", std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    const std::string text = platform::Utf8ToSjis(bytes.str());
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
      lines.push_back(text.substr(start, end - start));
    EXPECT_EQ(start, text.size()) << "every line ends with CR LF";
    return lines;
  }

  // A label right-aligned in 40 bytes, then " : " and the value.
  static std::string Row(const std::string& label, const std::string& value) {
    return std::string(label.size() < 40 ? 40 - label.size() : 0, ' ') + label + " : " + value;
  }

  static size_t IndexOf(const std::vector<std::string>& lines, const std::string& line) {
    return static_cast<size_t>(std::find(lines.begin(), lines.end(), line) - lines.begin());
  }
};

TEST_F(DeviceCapsTest, PixelShaderVersionsCompareInVersionOrder) {
  struct Case {
    uint32_t device;
    int major, minor;
    bool result;
  };
  const Case cases[] = {{0x101, 1, 4, false}, {0x101, 1, 1, true}, {0x101, 1, 0, true}, {0x200, 1, 4, true},
                        {0x103, 1, 4, false}, {0x104, 1, 4, true}, {0x104, 2, 0, false}, {0x000, 1, 0, false}};
  for (const Case& c : cases) {
    platform::GetProfile().pixelShaderVersion = c.device;
    g3d::CD3DDeviceCaps* caps = MakeCaps();
    ASSERT_NE(caps, nullptr);
    EXPECT_EQ(caps->IsPixelShaderVersion(c.major, c.minor), c.result)
        << std::hex << c.device << " >= " << c.major << "." << c.minor;
    g3d::CDirect3D8Manager::GetInstance().Finalize(kWindow);
  }
}

TEST_F(DeviceCapsTest, TextureMemoryIsCappedAtThirtyTwoBytesWithoutPixelShaders) {
  platform::GetProfile().pixelShaderVersion = 0x101;
  platform::GetProfile().textureMemoryBytes = 128u << 20;
  g3d::CD3DDeviceCaps* caps = MakeCaps();
  ASSERT_NE(caps, nullptr);
  EXPECT_EQ(caps->GetAvailableTextureMem(), 134217728u);
  g3d::CDirect3D8Manager::GetInstance().Finalize(kWindow);

  platform::GetProfile().pixelShaderVersion = 0;
  platform::GetProfile().textureMemoryBytes = 64u << 20;
  caps = MakeCaps();
  ASSERT_NE(caps, nullptr);
  EXPECT_EQ(caps->GetAvailableTextureMem(), 32u);
  // The report shows the figure before the cap.
  const auto lines = ReportLines();
  EXPECT_LT(IndexOf(lines, Row("最大VRAM量", "    64 MB")), lines.size());
  EXPECT_LT(IndexOf(lines, Row("空きVRAM量", "    64 MB")), lines.size());
}

TEST_F(DeviceCapsTest, LimitsAndTextureFormats) {
  platform::GetProfile().squareTexturesOnly = true;
  platform::GetProfile().hardwareTnL = false;
  platform::GetProfile().refusedTextureFormats = {D3DFMT_A1R5G5B5};
  g3d::CD3DDeviceCaps* caps = MakeCaps();
  ASSERT_NE(caps, nullptr);
  EXPECT_EQ(caps->GetMaxTextureWidth(), 1024);  // the device says 4096
  EXPECT_EQ(caps->GetMaxTextureHeight(), 1024);
  EXPECT_TRUE(caps->IsSquareTextureOnly());
  EXPECT_FALSE(caps->IsHardwareTnL());
  EXPECT_EQ(caps->GetMaxTextureBlendStages(), 8);

  enginetest::LogCapture log;
  EXPECT_TRUE(caps->IsTextureFormat(D3DFMT_A8R8G8B8, false, false));
  EXPECT_TRUE(caps->IsTextureFormat(D3DFMT_X8R8G8B8, true, false));
  EXPECT_FALSE(caps->IsTextureFormat(D3DFMT_A1R5G5B5, false, false));
  EXPECT_FALSE(caps->IsTextureFormat(D3DFMT_R3G3B2, true, false));  // no render target of that format
  EXPECT_EQ(log.Count("CD3DDeviceCaps::IsTextureFormat() CheckDeviceFormat()に失敗[APIReturnValue:D3DERR_NOTAVAILABLE]"),
            2u);

  caps->AddTextureSize(512, 256);
  caps->AddTextureSize(16, 16);
  caps->SubTextureSize(16, 16);
  EXPECT_EQ(caps->GetTextureTotalSize(), 512 * 256 * 4);
}

TEST_F(DeviceCapsTest, SystemReportHoldsEverySectionInOrderWithThisMachinesFigures) {
  platform::GetProfile().textureMemoryBytes = 128u << 20;
  platform::GetProfile().refreshHz = 60;
  ASSERT_NE(MakeCaps(), nullptr);
  const auto lines = ReportLines();
  ASSERT_GT(lines.size(), 84u);

  EXPECT_EQ(lines[0], "■■■■■システム情報■■■■■");
  // The program's path as the system writes it, for the person who reads the report.
  EXPECT_EQ(lines[1], platform::Utf8ToSjis(std::filesystem::read_symlink("/proc/self/exe").string()));
  EXPECT_EQ(lines[2], "");
  EXPECT_EQ(lines[3], "----------System----------");
  DWORD servicePack = 0;
  EXPECT_EQ(aux::GetOSVersionCode(servicePack), 11);
  EXPECT_EQ(lines[4], Row("OS名", "WindowsVista ServicePack " + std::to_string(servicePack & 0xFFFF)));
  const aux::CCPUID& cpu = aux::CCPUID::GetInstance();
  EXPECT_EQ(lines[5], Row("CPU名", cpu.GetBrand()));
  EXPECT_EQ(lines[6], Row("CPUベンダID", cpu.GetVendor()));
  EXPECT_EQ(lines[7].substr(0, 43), Row("CPU周波数(実測値)", ""));
  EXPECT_NE(lines[7].find(" MHz ( "), std::string::npos);
  EXPECT_EQ(lines[7].substr(lines[7].size() - 6), " GHz )");
  std::string kinds;
  const std::pair<uint32_t, const char*> features[] = {{aux::CCPUID::FEATURE_MMX, "MMX  "},
                                                       {aux::CCPUID::FEATURE_SSE, "SSE  "},
                                                       {aux::CCPUID::FEATURE_SSE2, "SSE2  "},
                                                       {aux::CCPUID::FEATURE_3DNOW, "3DNow!  "},
                                                       {aux::CCPUID::FEATURE_3DNOW_EXT, "E3DNow!  "}};
  for (const auto& [bit, text] : features)
    if (cpu.GetFeatures() & bit) kinds += text;
  EXPECT_EQ(lines[8], Row("CPUタイプ", kinds));
  const char* const memoryLabels[] = {"最大物理メモリ", "空き物理メモリ", "最大仮想メモリ", "空き仮想メモリ"};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(lines[9 + i].substr(0, 43), Row(memoryLabels[i], "")) << i;
    EXPECT_EQ(lines[9 + i].size(), 43u + 6 + 2) << lines[9 + i];  // "%6dMB"
  }
  EXPECT_NE(lines[9], Row("最大物理メモリ", "     0MB"));
  EXPECT_EQ(lines[11], Row("最大仮想メモリ", "  2047MB"));
  EXPECT_EQ(lines[13], "");

  EXPECT_EQ(lines[14], "----------Display----------");
  EXPECT_EQ(lines[15], Row("デバイス種類", "\\\\.\\DISPLAY1"));
  EXPECT_EQ(lines[16].substr(0, 43), Row("デバイス名前", ""));
  EXPECT_EQ(lines[17], Row("最大VRAM量", "   128 MB"));
  EXPECT_EQ(lines[18], Row("空きVRAM量", "   128 MB"));
  EXPECT_EQ(lines[19], "");
  EXPECT_EQ(lines[20], std::string(40 - 16, ' ') + "○現在の画面構成");
  g3d::CDirect3D8* d3d = g3d::CDirect3D8Manager::GetInstance().Get(kWindow);
  D3DDISPLAYMODE mode;
  ASSERT_TRUE(d3d->GetAdapterDisplayMode(mode, 0));
  EXPECT_EQ(lines[21], Row("Width", std::to_string(mode.Width)));
  EXPECT_EQ(lines[22], Row("Height", std::to_string(mode.Height)));
  EXPECT_EQ(lines[23], Row("RefreshRate", "60"));
  EXPECT_EQ(lines[24], Row("Format", "X8R8G8B8"));
  EXPECT_EQ(lines[25], "");

  EXPECT_EQ(lines[26], "----------Display Device Caps----------");
  EXPECT_EQ(lines[27], Row("DeviceType", "HAL"));
  EXPECT_EQ(lines[28], Row("AdapterOrdinal", "0x00000000"));
  EXPECT_EQ(IndexOf(lines, Row("MaxTextureWidth", "0x00001000")), 28u + 21);
  EXPECT_EQ(IndexOf(lines, Row("MaxVertexW", "10000000000.000000")), 28u + 27);
  EXPECT_EQ(lines[79].substr(0, 43), Row("MaxPixelShaderValue", ""));
  EXPECT_EQ(lines[80], "");

  EXPECT_EQ(lines[81], "----------Display Format----------");
  const UINT modes = d3d->GetDirect3D8()->GetAdapterModeCount(0);
  ASSERT_EQ(lines.size(), 82u + modes);
  for (UINT i = 0; i < modes; ++i) {
    D3DDISPLAYMODE m;
    ASSERT_EQ(d3d->GetDirect3D8()->EnumAdapterModes(0, i, &m), D3D_OK);
    char expected[64];
    std::snprintf(expected, sizeof(expected), "%5u×%5u : %3uHz : X8R8G8B8", m.Width, m.Height, m.RefreshRate);
    EXPECT_EQ(lines[82 + i], expected);
  }
}

TEST_F(DeviceCapsTest, SixteenBitDisplayNamesItsFormat) {
  platform::GetProfile().desktopBits = 16;
  ASSERT_NE(MakeCaps(), nullptr);
  const auto lines = ReportLines();
  EXPECT_EQ(lines[24], Row("Format", "R5G6B5"));
  EXPECT_NE(lines.back().find(" : R5G6B5"), std::string::npos);
}

// A display format the report has no name for gets its own line with the number.
TEST_F(DeviceCapsTest, AnUnnamedDisplayFormatIsReportedByNumber) {
  platform::GetProfile().desktopBits = 8;  // a 256-colour desktop
  MakeDirect3D();
  const auto lines = ReportLines();
  EXPECT_LT(IndexOf(lines, "Format : 41(Unknown)"), lines.size());
}

TEST_F(DeviceCapsTest, TheReportReplacesTheEarlierOne) {
  std::filesystem::create_directories(m_DataHome / "Brenic");
  {
    std::ofstream old(m_DataHome / "Brenic" / "info.txt");
    old << std::string(100000, 'x');
  }
  ASSERT_NE(MakeCaps(), nullptr);
  const auto lines = ReportLines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "■■■■■システム情報■■■■■");
  EXPECT_LT(std::filesystem::file_size(m_DataHome / "Brenic" / "info.txt"), 100000u);
  EXPECT_FALSE(std::filesystem::exists(m_DataHome / "Brenic" / "info.txt.tmp"));

  // A report that cannot be flushed to the disk replaces nothing: the last complete one stays.
  const auto before = ReportLines();
  g3d::CDirect3D8Manager::GetInstance().Finalize(kWindow);
  platform::InjectFailure("FlushFileBuffers", -1);
  MakeCaps()->WaitForSystemReport();
  platform::ClearFailures();
  EXPECT_EQ(ReportLines(), before);
  EXPECT_FALSE(std::filesystem::exists(m_DataHome / "Brenic" / "info.txt.tmp"));
}

// A clock whose sleeps end only once the test opens it: the processor clock's measurement, begun at the
// program's start, has its figure when the test says.
class HeldClock : public platform::IClock {
 public:
  uint64_t NowMs() override { return m_Now.load(); }
  void SleepMs(uint32_t ms) override {
    m_Open.wait(false);
    m_Now += ms;
  }
  void Open() {
    m_Open = true;
    m_Open.notify_all();
  }

 private:
  std::atomic<uint64_t> m_Now{0};
  std::atomic<bool> m_Open{false};
};

class HeldClockTest : public DeviceCapsTest {
 protected:
  void SetUp() override {
    DeviceCapsTest::SetUp();
    std::filesystem::create_directories(m_DataHome / "Brenic");
    std::ofstream(m_DataHome / "Brenic" / "info.txt", std::ios::binary) << "the last report\r\n";
    platform::SetClockForTesting(&m_Clock);
    aux::StartCpuClockMeasurement(100);
  }
  void TearDown() override {
    m_Clock.Open();  // whatever failed, the measurement ends
    g3d::CDirect3D8Manager::GetInstance().Finalize(kWindow);
    aux::MeasuredCpuClock(100);  // taken, so no later start finds it
    platform::SetClockForTesting(nullptr);
    DeviceCapsTest::TearDown();
  }

  std::vector<std::string> FileLines() {
    std::ifstream in(m_DataHome / "Brenic" / "info.txt", std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  // Made on a thread of its own, so that a device that waits for the clock fails the test instead of hanging.
  g3d::CD3DDeviceCaps* MakeCapsWhileTheClockIsHeld() {
    std::future<g3d::CD3DDeviceCaps*> made = std::async(std::launch::async, [this] { return MakeCaps(); });
    const bool waited = made.wait_for(std::chrono::seconds(60)) != std::future_status::ready;
    EXPECT_FALSE(waited) << "the device waited for the clock";
    if (waited) m_Clock.Open();
    return waited ? nullptr : made.get();
  }

  HeldClock m_Clock;
};

TEST_F(HeldClockTest, TheDeviceIsMadeBeforeTheClockHasItsFigureAndTheReportIsWrittenWholeOnceItHas) {
  ASSERT_NE(MakeCapsWhileTheClockIsHeld(), nullptr);
  // Until the figure is known the last complete report stays, and nothing half written lies beside it.
  EXPECT_EQ(FileLines(), std::vector<std::string>{"the last report\r"});
  EXPECT_FALSE(std::filesystem::exists(m_DataHome / "Brenic" / "info.txt.tmp"));

  m_Clock.Open();
  const auto lines = ReportLines();
  ASSERT_GT(lines.size(), 82u);
  EXPECT_EQ(lines[0], "■■■■■システム情報■■■■■");
  EXPECT_EQ(lines[6], Row("CPUベンダID", aux::CCPUID::GetInstance().GetVendor()));
  EXPECT_EQ(lines[7].substr(0, 43), Row("CPU周波数(実測値)", ""));
  EXPECT_EQ(lines[8].substr(0, 43), Row("CPUタイプ", ""));
  EXPECT_EQ(lines[81], "----------Display Format----------");
  EXPECT_FALSE(std::filesystem::exists(m_DataHome / "Brenic" / "info.txt.tmp"));
}

// A game that ends before the figure is known ends once it is, with the whole report written.
TEST_F(HeldClockTest, ADeviceReleasedBeforeTheFigureLeavesTheWholeReport) {
  ASSERT_NE(MakeCapsWhileTheClockIsHeld(), nullptr);
  std::future<void> ended = std::async(std::launch::async, [] { g3d::CDirect3D8Manager::GetInstance().Finalize(kWindow); });
  m_Clock.Open();
  ended.get();
  const auto lines = ReportLines();
  ASSERT_GT(lines.size(), 82u);
  EXPECT_EQ(lines[0], "■■■■■システム情報■■■■■");
  EXPECT_EQ(lines[7].substr(0, 43), Row("CPU周波数(実測値)", ""));
  EXPECT_EQ(lines[81], "----------Display Format----------");
  EXPECT_FALSE(std::filesystem::exists(m_DataHome / "Brenic" / "info.txt.tmp"));
}

}  // namespace
}  // namespace graphics3dtest
