#pragma once
// The Mersenne Twister (MT19937) with the seeding of its first published form, so that a seed gives the
// same sequence as the generator the effects were tuned with.

#include <cstdint>

namespace VuskGameSDK4th::Base::Math {

class CRandom {
 public:
  static constexpr int kStateWords = 624;

  /// Seeded with the millisecond clock.
  CRandom();

  void Seed(uint32_t seed);
  /// The next 32-bit output.
  uint32_t Next();
  /// Next () modulo n; 0 without drawing when n is 0.
  uint32_t Get(uint32_t n);

  /// The raw state (for tests and for saving a generator): 624 words.
  const uint32_t* GetState() const { return m_State; }
  int GetIndex() const { return m_Index; }

 private:
  void Regenerate();

  uint32_t m_State[kStateWords] = {};
  int32_t m_Index = kStateWords + 1;  // never seeded
};

}  // namespace VuskGameSDK4th::Base::Math
