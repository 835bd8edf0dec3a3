// The optimised translation of a script must do what its plain translation does: random programs over the
// whole grammar run both ways with their output and errors compared.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "squirrel/testing/random_program.h"

namespace {

TEST(OptimizerCheck, RandomProgramsRunTheSameOptimisedAndPlain) {
  constexpr int kPrograms = 400;
  int compared = 0;
  for (int seed = 0; seed < kPrograms; ++seed) {
    sq::testing::Choices choices(static_cast<uint64_t>(seed));
    std::string src = sq::testing::RandomProgram(choices);
    sq::testing::Outcome fast = sq::testing::RunProgram(src, true);
    sq::testing::Outcome plain = sq::testing::RunProgram(src, false);
    ASSERT_TRUE(fast.compiled && plain.compiled) << fast.compileError << "\n" << src;
    if (fast.ranOut || plain.ranOut) continue;
    ++compared;
    ASSERT_EQ(plain.output, fast.output) << "seed " << seed << "\n" << src;
  }
  std::printf("%d random programs compared of %d\n", compared, kPrograms);
  RecordProperty("compared", compared);
  // The guards keep every loop short: hardly any program may need the step budget.
  EXPECT_GE(compared, kPrograms * 95 / 100);
}

// The generator reaches every statement form and operator, in loop conditions too.
TEST(OptimizerCheck, GeneratorCoversTheGrammar) {
  std::string all;
  for (int seed = 0; seed < 400; ++seed) {
    sq::testing::Choices choices(static_cast<uint64_t>(seed));
    all += sq::testing::RandomProgram(choices);
  }
  for (const char* form : {"while (", "do {", "for (local", "foreach (", "switch (", "case ", "default:", "try {",
                           "throw ", "break;", "continue;", "yield ", "resume ", "function(p, q) : (", "<-",
                           " += ", " -= ", " *= ", " /= ", " %= ", "++", "--", " ? ", " && ", " || ", " >>> ",
                           " << ", " >> ", " <=> ", " & ", " | ", " ^ ", "~(", "!(", "typeof ", " in t",
                           "instanceof", "o.a", "arr[", "::gl", ".m(", "else "})
    EXPECT_NE(std::string::npos, all.find(form)) << form;
}

// The comparison finds a fault of the optimised code: the plain one is what the script means.
TEST(OptimizerCheck, PlainTranslationGivesTheLanguagesResults) {
  const std::string src =
      "local j = 0; while (j < 3 || j == 100) j++; print(j + \" \");\n"
      "local k = 0; for (local i = 0; i < 4 && i != 100 ? i != 50 : i == 60; i++) k++; print(k + \" \");\n"
      "local s = \"a\"; for (local i = 0; i < 3; i++) s += i; print(s);\n";
  EXPECT_EQ("3 4 a012", sq::testing::RunProgram(src, false).output);
  EXPECT_EQ("3 4 a012", sq::testing::RunProgram(src, true).output);
}

}  // namespace
