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
  /// The next 32-bit output. Inline: the effect blits draw once per 4 x 4 block of a whole picture.
  uint32_t Next() {
    if (m_Index >= kStateWords) Refill();
    return Temper(m_State[m_Index++]);
  }
  /// The next `count` outputs into out[0..count-1], as that many calls of Next () give them; four at a time
  /// where the state allows.
  void Next(uint32_t* out, int32_t count);
  /// Next () modulo n; 0 without drawing when n is 0.
  uint32_t Get(uint32_t n);

  /// The raw state (for tests and for saving a generator): 624 words.
  const uint32_t* GetState() const { return m_State; }
  int GetIndex() const { return m_Index; }

 private:
  template <class Words>
  static Words Temper(Words y) {
    y ^= y >> 11;
    y ^= (y << 7) & 0x9D2C5680u;
    y ^= (y << 15) & 0xEFC60000u;
    y ^= y >> 18;
    return y;
  }
  // Seeds a generator that was never seeded, then regenerates the used-up state.
  void Refill();
  void Regenerate();

  uint32_t m_State[kStateWords] = {};
  int32_t m_Index = kStateWords + 1;  // never seeded
};

}  // namespace VuskGameSDK4th::Base::Math
