#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <memory>
#include <vector>

#include "base/math/linear_counter.h"
#include "base/math/log_counter.h"
#include "base/math/quadratic_counter.h"
#include "base/math/sin_counter.h"

using namespace VuskGameSDK4th::Base::Math;

namespace {

enum Kind { kLinear, kQuadratic, kLog, kSin };

std::unique_ptr<ICounter> Make(Kind kind) {
  switch (kind) {
    case kLinear: return std::make_unique<CLinearCounter>();
    case kQuadratic: return std::make_unique<CQuadraticCounter>();
    case kLog: return std::make_unique<CLogCounter>();
    case kSin: return std::make_unique<CSinCounter>();
  }
  return nullptr;
}

// The values from position 0 to the end, stepping with Next.
std::vector<int> Walk(Kind kind, int start, int end, int steps) {
  auto counter = Make(kind);
  counter->Init(start, end, steps);
  std::vector<int> values{counter->GetValue()};
  while (!counter->IsEnd()) {
    counter->Next();
    values.push_back(counter->GetValue());
  }
  return values;
}

}  // namespace

TEST(Counter, CurvesGiveTheirValuesAtEveryPosition) {
  struct Case {
    Kind kind;
    int start, end, steps;
    std::vector<int> values;
  } cases[] = {
      {kLinear, 0, 1024, 0, {0, 1024}},
      {kLinear, 10, 0, 3, {10, 7, 4, 0}},  // truncation toward zero
      {kLinear, 0, 10, -4, {0, 2, 5, 7, 10}},
      {kQuadratic, 0, 100, 10, {0, 1, 4, 9, 16, 25, 36, 49, 64, 81, 100}},
      {kQuadratic, 0, 100, -10, {0, 19, 36, 51, 64, 75, 84, 91, 96, 99, 100}},
      {kSin, 0, 1000, 3, {0, 499, 866, 1000}},
      {kSin, 0, 1000, -3, {0, 133, 500, 1000}},
      {kLog, 0, 100, 3, {0, 50, 79, 100}},
      {kLog, 0, 100, -3, {0, 20, 50, 100}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Walk(c.kind, c.start, c.end, c.steps), c.values) << c.kind << " " << c.steps;
}

TEST(Counter, LinearThirtyStepsAndLogFirstStep) {
  CLinearCounter linear;
  linear.Init(0, 1024, 30);
  linear.Next();
  EXPECT_EQ(linear.GetValue(), 34);
  linear.SetPos(29);
  EXPECT_EQ(linear.GetValue(), 989);
  linear.Next();
  EXPECT_EQ(linear.GetValue(), 1024);
  EXPECT_TRUE(linear.IsEnd());

  CLogCounter log;
  log.Init(-10000, 0, 1000);
  log.Next();
  EXPECT_EQ(log.GetValue(), -8996);
}

TEST(Counter, PositionStaysInRange) {
  CLinearCounter c;
  c.Init(0, 100, 10);
  c.SetPos(-5);
  EXPECT_EQ(c.GetPos(), 5);
  EXPECT_EQ(c.GetValue(), 50);
  c.SetPos(50);
  EXPECT_EQ(c.GetPos(), 10);
  EXPECT_EQ(c.GetValue(), 100);
  c.Next();
  EXPECT_EQ(c.GetPos(), 10);
  c.SetPos(0);
  c.Prev();
  EXPECT_EQ(c.GetPos(), 0);
  EXPECT_TRUE(c.IsStart());
  c.SetPos(INT_MIN);  // |INT_MIN| has no int: the far end
  EXPECT_EQ(c.GetPos(), 10);
}

TEST(Counter, UninitialisedCounterReadsZero) {
  for (Kind kind : {kLinear, kQuadratic, kLog, kSin}) {
    auto c = Make(kind);
    EXPECT_EQ(c->GetValue(), 0);
    EXPECT_EQ(c->GetPos(), 0);
    EXPECT_EQ(c->GetStart(), 0);
    EXPECT_EQ(c->GetEnd(), 0);
    EXPECT_EQ(c->GetSteps(), 0);
    c->Next();
    EXPECT_EQ(c->GetValue(), 0);
  }
}

TEST(Counter, ExtremeInputsStayDefinedAndInRange) {
  // Full int span and the largest step counts: the products would overflow in 32 bits.
  for (Kind kind : {kLinear, kQuadratic, kLog, kSin}) {
    for (int steps : {INT_MIN, INT_MAX, -100000, 100000}) {
      auto c = Make(kind);
      c->Init(INT_MIN, INT_MAX, steps);
      EXPECT_EQ(c->GetSteps(), steps == INT_MIN ? INT_MAX : std::abs(steps));
      int previous = c->GetValue();
      EXPECT_EQ(previous, INT_MIN);
      for (int pos : {1, 2, 1000, 50000, 99999, INT_MAX / 2, INT_MAX - 1, INT_MAX}) {
        c->SetPos(pos);
        EXPECT_GE(c->GetValue(), previous) << kind << " " << steps << " " << pos;  // rising all the way
        previous = c->GetValue();
      }
      EXPECT_EQ(previous, INT_MAX);
    }
  }
  CLinearCounter down;
  down.Init(INT_MAX, INT_MIN, 3);
  down.Next();
  EXPECT_EQ(down.GetValue(), INT_MAX - 1431655765);  // (INT_MIN - INT_MAX) / 3 truncated
}
