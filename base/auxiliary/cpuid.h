#pragma once
// The processor's identity and the feature bits the blitter and the memory copy choose their paths by.

#include <cstdint>
#include <string>

namespace VuskGameSDK4th::Base::Auxiliary {

class CCPUID {
 public:
  enum : uint32_t {
    FEATURE_MMX = 1,
    FEATURE_SSE = 2,
    FEATURE_SSE2 = 4,
    FEATURE_3DNOW = 8,
    FEATURE_3DNOW_EXT = 16,
  };

  /// The process-wide instance, built on first use.
  static CCPUID& GetInstance();

  /// Asks the processor (through the profile, which may replace the feature bits). Public so that a
  /// test can look again after changing the profile; the engine uses GetInstance.
  CCPUID();

  uint32_t GetFeatures() const { return m_Features; }
  /// The 12 characters of function 0, e.g. "GenuineIntel"; empty without CPUID.
  const std::string& GetVendor() const { return m_Vendor; }
  /// Up to 48 characters from functions 0x80000002 to 0x80000004; empty when the processor has none.
  const std::string& GetBrand() const { return m_Brand; }

 private:
  uint32_t m_Features = 0;
  std::string m_Vendor;
  std::string m_Brand;
};

}  // namespace VuskGameSDK4th::Base::Auxiliary
