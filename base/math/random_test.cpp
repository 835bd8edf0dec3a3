#include "base/math/random.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <vector>

using VuskGameSDK4th::Base::Math::CRandom;

namespace {

// A standard-library engine holding the same 624 words, at the same point (the state is used up, so the
// next call regenerates it).
std::mt19937 EngineWithStateOf(const CRandom& random) {
  std::stringstream text;
  for (int i = 0; i < CRandom::kStateWords; ++i) text << random.GetState()[i] << ' ';
  text << CRandom::kStateWords;
  std::mt19937 engine;
  text >> engine;
  return engine;
}

}  // namespace

TEST(Random, MatchesTheStandardGeneratorFromTheSameState) {
  for (uint32_t seed : {4357u, 1u, 0xFFFFFFFFu, 0u}) {
    CRandom random;
    random.Seed(seed);
    std::mt19937 engine = EngineWithStateOf(random);
    for (int i = 0; i < 10000; ++i) ASSERT_EQ(random.Next(), engine()) << "seed " << seed << " output " << i;
  }
}

TEST(Random, BatchOfOutputsIsTheSequenceOfSingleCalls) {
  // Batches of every length up to 9 and a few long ones, so batches start and end on every lane and cross
  // the regeneration of the state.
  CRandom batched, single;
  batched.Seed(77);
  single.Seed(77);
  std::vector<uint32_t> got;
  int32_t drawn = 0;
  for (int32_t count : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 619, 64, 1300, 3}) {
    got.assign(static_cast<size_t>(count) + 1, 0xABCDEF01u);
    batched.Next(got.data(), count);
    for (int32_t k = 0; k < count; ++k) ASSERT_EQ(got[static_cast<size_t>(k)], single.Next()) << drawn + k;
    EXPECT_EQ(got.back(), 0xABCDEF01u) << "nothing written past the batch";
    drawn += count;
  }
  EXPECT_EQ(batched.Next(), single.Next());
}

TEST(Random, FirstSeedingFormDiffersFromTheStandardSeeding) {
  // The later standard seeding gives another sequence for the same seed.
  CRandom random;
  random.Seed(5489);
  std::mt19937 standard(5489);
  EXPECT_NE(random.Next(), standard());
}

TEST(Random, GetZeroDrawsNothingAndGetOneDraws) {
  CRandom a, b;
  a.Seed(99);
  b.Seed(99);
  EXPECT_EQ(a.Get(0), 0u);
  EXPECT_EQ(a.Next(), b.Next());  // Get (0) did not advance
  EXPECT_EQ(a.Get(1), 0u);
  b.Next();
  EXPECT_EQ(a.Next(), b.Next());  // Get (1) did
  for (int i = 0; i < 1000; ++i) EXPECT_LT(a.Get(7), 7u);
  b.Seed(123);
  EXPECT_EQ(b.Get(0xFFFFFFFFu), [] { CRandom r; r.Seed(123); return r.Next() % 0xFFFFFFFFu; }());
}
