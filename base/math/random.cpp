#include "base/math/random.h"

#include <algorithm>
#include <cstring>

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
  // Word i mixes words i and i + 1 with word i + 397, all modulo 624; the three ranges below are where those
  // indexes do not wrap, wrap for i + 397, and wrap for i + 1.
  auto twist = [this](int i, int next, int far) {
    const uint32_t y = (m_State[i] & kUpperMask) | (m_State[next] & kLowerMask);
    m_State[i] = m_State[far] ^ (y >> 1) ^ ((y & 1u) ? kMatrixA : 0u);
  };
  int i = 0;
  for (; i < kStateWords - kShift; ++i) twist(i, i + 1, i + kShift);
  for (; i < kStateWords - 1; ++i) twist(i, i + 1, i + kShift - kStateWords);
  twist(kStateWords - 1, 0, kShift - 1);
  m_Index = 0;
}

void CRandom::Refill() {
  if (m_Index == kStateWords + 1) Seed(kDefaultSeed);
  Regenerate();
}

void CRandom::Next(uint32_t* out, int32_t count) {
  // Four state words tempered side by side: the same shifts and masks applied to each lane.
  using Words = uint32_t __attribute__((vector_size(16)));
  while (count > 0) {
    if (m_Index >= kStateWords) Refill();
    const int32_t n = std::min(count, kStateWords - m_Index);
    const uint32_t* state = m_State + m_Index;
    int32_t k = 0;
    for (; k + 4 <= n; k += 4) {
      Words y;
      std::memcpy(&y, state + k, sizeof y);
      y = Temper(y);
      std::memcpy(out + k, &y, sizeof y);
    }
    for (; k < n; ++k) out[k] = Temper(state[k]);
    m_Index += n;
    out += n;
    count -= n;
  }
}

uint32_t CRandom::Get(uint32_t n) {
  if (n == 0) return 0;
  return Next() % n;
}

}  // namespace VuskGameSDK4th::Base::Math
