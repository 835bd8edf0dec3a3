#include "base/math/sin_table.h"

#include <cmath>

namespace VuskGameSDK4th::Base::Math {
namespace {

constexpr int kEntries = 512;
constexpr double kStepRadians = 0.01227184630308513;  // 2 pi / 512
int32_t g_SinTable[kEntries];

}  // namespace

CSinTable::CSinTable() {
  for (int i = 0; i < kEntries; ++i)
    g_SinTable[i] = static_cast<int32_t>(std::trunc(std::sin(i * kStepRadians) * 65536.0));
}

// Built ahead of every ordinary static object, so static constructors elsewhere may already use GetSin.
__attribute__((init_priority(200))) static CSinTable g_SinTableInitializer;

int32_t GetSin(int n) { return g_SinTable[static_cast<unsigned>(n) & (kEntries - 1)]; }

float GetSinF(int n) { return static_cast<float>(GetSin(n)) * 1.52587890625e-05f; }

float GetCosF(int n) {
  return static_cast<float>(g_SinTable[(static_cast<unsigned>(n) + 128U) & (kEntries - 1)]) * 1.52587890625e-05f;
}

}  // namespace VuskGameSDK4th::Base::Math
