#include "base/math/random.h"

#include "platform/win_time.h"

namespace VuskGameSDK4th::Base::Math {
namespace {

constexpr int kShift = 397;
constexpr uint32_t kMatrixA = 0x9908B0DFu;
constexpr uint32_t kUpperMask = 0x80000000u;
constexpr uint32_t kLowerMask = 0x7FFFFFFFu;
constexpr uint32_t kDefaultSeed = 4357;

}  // namespace

CRandom::CRandom() { Seed(timeGetTime()); }

void CRandom::Seed(uint32_t seed) {
  // Each word takes the high halves of two successive values of a linear congruential generator.
  for (uint32_t& word : m_State) {
    word = seed & 0xFFFF0000u;
    seed = seed * 69069u + 1u;
    word |= (seed & 0xFFFF0000u) >> 16;
    seed = seed * 69069u + 1u;
  }
  m_Index = kStateWords;
}

void CRandom::Regenerate() {
  for (int i = 0; i < kStateWords; ++i) {
    const uint32_t y = (m_State[i] & kUpperMask) | (m_State[(i + 1) % kStateWords] & kLowerMask);
    m_State[i] = m_State[(i + kShift) % kStateWords] ^ (y >> 1) ^ ((y & 1u) ? kMatrixA : 0u);
  }
  m_Index = 0;
}

uint32_t CRandom::Next() {
  if (m_Index >= kStateWords) {
    if (m_Index == kStateWords + 1) Seed(kDefaultSeed);
    Regenerate();
  }
  uint32_t y = m_State[m_Index++];
  y ^= y >> 11;
  y ^= (y << 7) & 0x9D2C5680u;
  y ^= (y << 15) & 0xEFC60000u;
  y ^= y >> 18;
  return y;
}

uint32_t CRandom::Get(uint32_t n) {
  if (n == 0) return 0;
  return Next() % n;
}

}  // namespace VuskGameSDK4th::Base::Math
