#include "base/auxiliary/system_functions.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "base/auxiliary/cpuid.h"
#include "platform/profile.h"

namespace aux = VuskGameSDK4th::Base::Auxiliary;

namespace {
// Restores the profile after a test that changes it.
struct ProfileGuard {
  ~ProfileGuard() { platform::ResetProfile(); }
};

std::string Trim(const std::string& text) {
  size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}
}  // namespace

TEST(SystemFunctions, VersionCodesFollowTheProfile) {
  ProfileGuard guard;
  for (uint32_t code = 0; code <= 12; ++code) {
    platform::GetProfile().windowsVersionCode = code;
    DWORD servicePack = 0xDEAD;
    EXPECT_EQ(aux::GetOSVersionCode(servicePack), static_cast<int>(code));
    EXPECT_EQ(servicePack, 0u);
    EXPECT_EQ(aux::GetOSVersion(), static_cast<int>(code));
    bool nt = code == 0 || code >= 7;  // the unknown platform answers without the 9x bit
    EXPECT_EQ(aux::IsWindowsNT(), nt) << code;
  }
}

TEST(SystemFunctions, Rectangles) {
  const RECT r{10, 20, 30, 40};
  struct PointCase {
    POINT p;
    bool inside;
  } points[] = {{{10, 20}, true}, {{29, 39}, true}, {{30, 25}, false}, {{15, 40}, false}, {{9, 25}, false}};
  for (const auto& c : points) EXPECT_EQ(aux::IsPointInRect(r, c.p), c.inside) << c.p.x << "," << c.p.y;
  struct RectCase {
    RECT other;
    bool meets;
  } rects[] = {
      {{29, 39, 50, 50}, true},  // one shared pixel
      {{30, 20, 50, 40}, false},  // touching edges share nothing
      {{0, 0, 100, 100}, true},
      {{15, 25, 15, 35}, false},  // empty
  };
  for (const auto& c : rects) EXPECT_EQ(aux::IsRectIntersect(r, c.other), c.meets) << c.other.left;
}

TEST(SystemFunctions, LocalDateTimeIsPlausible) {
  int y = 0, mo = 0, d = 0, h = -1, mi = -1, s = -1;
  ASSERT_TRUE(aux::GetLocalDateTime(y, mo, d, h, mi, s));
  EXPECT_GE(y, 2020);
  EXPECT_TRUE(mo >= 1 && mo <= 12 && d >= 1 && d <= 31 && h >= 0 && h <= 23 && mi >= 0 && mi <= 59 &&
              s >= 0 && s <= 60);
}

TEST(SystemFunctions, TextureMemoryComesFromTheProfile) {
  ProfileGuard guard;
  DWORD total = 1, free = 1;
  platform::GetProfile().textureMemoryBytes = 32u << 20;
  EXPECT_TRUE(aux::GetAvailableTextureMemory(total, free));
  EXPECT_EQ(total, 32u << 20);
  EXPECT_EQ(free, 32u << 20);
  platform::GetProfile().textureMemoryBytes = 8ull << 30;  // more than a DWORD holds
  EXPECT_TRUE(aux::GetAvailableTextureMemory(total, free));
  EXPECT_EQ(total, 0xFFFFFFFFu);
  platform::InjectFailure("GetAvailableVidMem", 1);
  EXPECT_FALSE(aux::GetAvailableTextureMemory(total, free));
  EXPECT_EQ(total, 0u);
  EXPECT_EQ(free, 0u);
}

#if defined(__x86_64__) || defined(__i386__)
// The kernel fills "/proc/cpuinfo" from the same processor identification, so the vendor and these feature
// bits must agree. The model name may not: under a hypervisor the kernel can show a family name where the
// processor reports its own brand, so it is not compared.
TEST(SystemFunctions, CpuFeaturesMatchTheKernelsFlags) {
  std::ifstream cpuinfo("/proc/cpuinfo");
  std::string line;
  std::set<std::string> flags;
  std::string vendor;
  while (std::getline(cpuinfo, line) && (flags.empty() || vendor.empty())) {
    std::string value = line.substr(line.find(':') + 1);
    if (line.rfind("vendor_id", 0) == 0) vendor = Trim(value);
    if (line.rfind("flags", 0) != 0) continue;
    std::istringstream words(value);
    for (std::string w; words >> w;) flags.insert(w);
  }
  ASSERT_FALSE(flags.empty());
  DWORD expected = (flags.count("mmx") ? 1 : 0) | (flags.count("sse") ? 2 : 0) | (flags.count("sse2") ? 4 : 0) |
                   (flags.count("3dnow") ? 8 : 0) | (flags.count("3dnowext") ? 16 : 0);
  EXPECT_EQ(aux::GetCpuFeatures(), expected);
  EXPECT_EQ(aux::CCPUID::GetInstance().GetVendor().size(), 12u);
  if (!vendor.empty()) {
    EXPECT_EQ(aux::CCPUID::GetInstance().GetVendor(), vendor);
  }
}

TEST(SystemFunctions, ProfileReplacesTheFeatureBits) {
  ProfileGuard guard;
  platform::GetProfile().cpuFeatures = aux::CCPUID::FEATURE_MMX | aux::CCPUID::FEATURE_3DNOW_EXT;
  EXPECT_EQ(aux::CCPUID().GetFeatures(), 17u);
  platform::GetProfile().cpuFeatures = 0;
  EXPECT_EQ(aux::CCPUID().GetFeatures(), 0u);
}

TEST(SystemFunctions, CpuClockIsMeasured) {
  EXPECT_EQ(aux::MeasureCpuClock(0), 0u);
  // Any figure the counter gives is this machine's own; only that one is measured is checked.
  EXPECT_GT(aux::MeasureCpuClock(20), 0u);
  // Measured beside the caller: the figure is there when taken, and once taken the next is measured anew.
  aux::StartCpuClockMeasurement(20);
  EXPECT_GT(aux::MeasuredCpuClock(20), 0u);
  EXPECT_GT(aux::MeasuredCpuClock(20), 0u);
  EXPECT_EQ(aux::MeasuredCpuClock(0), 0u);
}
#endif
