#pragma once
// An integer sine with 512 steps a turn, in 16.16 fixed point.

#include <cstdint>

namespace VuskGameSDK4th::Base::Math {

/// Fills the process-wide table. Its one static instance is built before any other static object of the
/// program, so the table is ready before any game code runs.
class CSinTable {
 public:
  CSinTable();
};

/// sin(n x 2 pi / 512) x 65536, truncated toward zero; any integer is an angle (n AND 511).
int32_t GetSin(int n);
/// GetSin (n) / 65536.
float GetSinF(int n);
/// The cosine: GetSinF of n a quarter turn on (n + 128), for any integer n, the largest ones too.
float GetCosF(int n);

}  // namespace VuskGameSDK4th::Base::Math
