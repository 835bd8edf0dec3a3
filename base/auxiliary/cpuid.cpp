#include "base/auxiliary/cpuid.h"

#include <cstring>

#include "base/thread/global_critical_section.h"
#include "platform/cpu.h"

namespace VuskGameSDK4th::Base::Auxiliary {
namespace {

std::string RegistersToText(const uint32_t* words, size_t count) {
  char text[49] = {};
  std::memcpy(text, words, count * 4);
  return std::string(text);  // up to the first zero byte
}

}  // namespace

CCPUID& CCPUID::GetInstance() { return Thread::GetLazySingleton<CCPUID>(); }

CCPUID::CCPUID() {
  if (!platform::CpuidAvailable()) return;
  uint32_t r[4];
  platform::Cpuid(1, r);
  if (r[3] & (1u << 23)) m_Features |= FEATURE_MMX;
  if (r[3] & (1u << 25)) m_Features |= FEATURE_SSE;
  if (r[3] & (1u << 26)) m_Features |= FEATURE_SSE2;
  platform::Cpuid(0x80000001u, r);
  if (r[3] & (1u << 31)) m_Features |= FEATURE_3DNOW;
  if (r[3] & (1u << 30)) m_Features |= FEATURE_3DNOW_EXT;

  platform::Cpuid(0, r);
  const uint32_t vendor[3] = {r[1], r[3], r[2]};  // EBX, EDX, ECX spell the name in this order
  m_Vendor = RegistersToText(vendor, 3);

  platform::Cpuid(0x80000000u, r);
  if (r[0] > 0x80000000u) {  // functions beyond the highest answer zeros
    uint32_t brand[12];
    for (uint32_t i = 0; i < 3; ++i) platform::Cpuid(0x80000002u + i, brand + i * 4);
    m_Brand = RegistersToText(brand, 12);
  }
}

}  // namespace VuskGameSDK4th::Base::Auxiliary
