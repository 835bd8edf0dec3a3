#include "base/auxiliary/string_functions.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>

namespace aux = VuskGameSDK4th::Base::Auxiliary;

namespace {
// Shift-JIS characters whose second byte looks like ASCII: "ア" (0x83 0x41 = 'A'), "表" (0x95 0x5C = '\'),
// "ャ" (0x83 0x61 = 'a').
const std::string kA = "\x83\x41";
const std::string kHyou = "\x95\x5C";
const std::string kSmallYa = "\x83\x61";
}  // namespace

TEST(StringFunctions, LeadBytes) {
  for (int c = 0; c < 256; ++c) {
    bool expected = (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
    EXPECT_EQ(aux::IsSJISLeadByte(static_cast<unsigned char>(c)), expected) << c;
  }
}

TEST(StringFunctions, CaseAndSlashesLeaveDoubleByteCharactersAlone) {
  EXPECT_EQ(aux::StringToLower("AbC" + kA + "Z"), "abc" + kA + "z");
  EXPECT_EQ(aux::StringToUpper("ab" + kSmallYa + "\xB1z"), "AB" + kSmallYa + "\xB1Z");  // 0xB1: half-width kana
  EXPECT_EQ(aux::BackslashToSlash("a\\" + kHyou + "\\b"), "a/" + kHyou + "/b");
  EXPECT_EQ(aux::SlashToBackslash("a/b/" + kHyou), "a\\b\\" + kHyou);
  // A lead byte at the very end has no partner; it is copied and nothing is read past the end.
  EXPECT_EQ(aux::StringToLower("A\x95"), "a\x95");
  EXPECT_EQ(aux::RemoveCarriageReturns("a\r\nb\r\r"), "a\nb");
}

TEST(StringFunctions, CollapseBackslashes) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"a\\\\\\b", "a\\b"},
      {"\\\\x", "\\\\x"},             // a leading double backslash stays
      {"\\\\\\\\x\\\\y", "\\\\x\\y"},  // only the first two characters are spared
      {kHyou + "\\\\x", kHyou + "\\x"},  // the trail byte is not a backslash: one real one stays
      {"", ""},
      {"\\", "\\"},
  };
  for (const auto& c : cases) EXPECT_EQ(aux::CollapseBackslashes(c.in), c.out) << c.in;
}

TEST(StringFunctions, StringToIntReadsLikeScanf) {
  struct Case {
    const char* in;
    int out;
  } cases[] = {
      {"12abc", 12}, {"abc", 0}, {"", 0}, {"  \t-7", -7}, {"+3", 3}, {"-", 0}, {"- 3", 0},
      {"2147483647", INT_MAX}, {"-2147483648", INT_MIN},
      {"99999999999999999999", INT_MAX}, {"-99999999999999999999", INT_MIN},  // saturates
  };
  for (const auto& c : cases) EXPECT_EQ(aux::StringToInt(c.in), c.out) << c.in;
  EXPECT_EQ(aux::IntToString(-42), "-42");
  EXPECT_EQ(aux::IntToString(INT_MIN), "-2147483648");
}

TEST(StringFunctions, StringToFloatReadsLikeScanfInTheCLocale) {
  struct Case {
    const char* in;
    float out;
  } cases[] = {
      {"1.5", 1.5f}, {" -2.25x", -2.25f}, {"+0.5", 0.5f}, {"1e3", 1000.0f}, {".25", 0.25f},
      {"abc", 0.0f}, {"", 0.0f}, {"--1", 0.0f}, {"0x10", 16.0f}, {"1,5", 1.0f}, {"1e-60", 0.0f},
  };
  for (const auto& c : cases) EXPECT_EQ(aux::StringToFloat(c.in), c.out) << c.in;
  EXPECT_TRUE(std::isinf(aux::StringToFloat("1e60")));
  EXPECT_TRUE(std::isinf(aux::StringToFloat("-1e400")));
}

TEST(StringFunctions, FormatStringCapsAndDropsOneLineFeed) {
  EXPECT_EQ(aux::FormatString("%d-%s\n", 5, "x"), "5-x");
  EXPECT_EQ(aux::FormatString("a\n\n"), "a\n");
  EXPECT_EQ(aux::FormatString("%s", std::string(3000, 'q').c_str()), std::string(1024, 'q'));
  // A line feed past the cap is not the end of the result, so nothing more is dropped.
  EXPECT_EQ(aux::FormatString("%s\n", std::string(1024, 'q').c_str()).size(), 1024u);
}
