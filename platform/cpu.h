#pragma once
// The processor: CPUID and the time-stamp counter. On a processor without them (not x86) every function
// answers 0. The profile's cpuFeatures (when not -1) replaces the feature bits the engine reads:
// 1 MMX, 2 SSE, 4 SSE2 (function 1, EDX bits 23, 25, 26), 8 3DNow!, 16 extended 3DNow! (function
// 0x80000001, EDX bits 31, 30); every other bit is the processor's own.

#include <cstdint>

namespace platform {

/// True when the CPUID instruction exists (always on x86-64).
bool CpuidAvailable();
/// regs = EAX, EBX, ECX, EDX of CPUID function `leaf` (sub-function 0); all 0 for a function above the
/// processor's highest, as the engine checks the highest function first anyway.
void Cpuid(uint32_t leaf, uint32_t regs[4]);
/// The time-stamp counter, after a serialising CPUID so earlier instructions have finished.
uint64_t ReadTimeStampCounter();

}  // namespace platform
