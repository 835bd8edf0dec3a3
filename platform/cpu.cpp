#include "platform/cpu.h"

#include "platform/profile.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <x86intrin.h>
#define ENGINE_HAS_CPUID 1
#else
#define ENGINE_HAS_CPUID 0
#endif

namespace platform {
namespace {

constexpr uint32_t kMmx = 1, kSse = 2, kSse2 = 4, k3DNow = 8, k3DNowExt = 16;

void SetBit(uint32_t& reg, int bit, bool on) {
  if (on)
    reg |= 1u << bit;
  else
    reg &= ~(1u << bit);
}

}  // namespace

bool CpuidAvailable() { return ENGINE_HAS_CPUID != 0; }

void Cpuid(uint32_t leaf, uint32_t regs[4]) {
  regs[0] = regs[1] = regs[2] = regs[3] = 0;
#if ENGINE_HAS_CPUID
  // __get_cpuid checks the highest function of the range first and leaves the registers alone when the
  // function does not exist.
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (__get_cpuid(leaf, &a, &b, &c, &d)) {
    regs[0] = a;
    regs[1] = b;
    regs[2] = c;
    regs[3] = d;
  }
#endif
  int64_t forced = GetProfile().cpuFeatures;
  if (forced < 0) return;
  uint32_t bits = static_cast<uint32_t>(forced);
  if (leaf == 1) {
    SetBit(regs[3], 23, bits & kMmx);
    SetBit(regs[3], 25, bits & kSse);
    SetBit(regs[3], 26, bits & kSse2);
  } else if (leaf == 0x80000001u) {
    SetBit(regs[3], 31, bits & k3DNow);
    SetBit(regs[3], 30, bits & k3DNowExt);
  }
}

uint64_t ReadTimeStampCounter() {
#if ENGINE_HAS_CPUID
  unsigned a, b, c, d;
  __cpuid(0, a, b, c, d);
  (void)a; (void)b; (void)c; (void)d;
  return __rdtsc();
#else
  return 0;
#endif
}

}  // namespace platform
