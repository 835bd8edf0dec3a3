#include "base/appframe/initializer_script.h"

#include <gtest/gtest.h>

namespace VuskGameSDK4th::Base::AppFrame {
namespace {

CInitializerScript Table() {
  CInitializerScript table;
  table.Add("AppName", "First");
  table.Add("AppName", "Second");
  table.Add("WindowTitle", "");
  table.Add("appname", "lower");
  table.Add("Digits", "12ab");
  table.Add("Letters", "ab12");
  table.Add("Signed", "  -42");
  table.Add("Plus", "+7x");
  table.Add("Huge", "99999999999");
  table.Add("Float", "1.5e1px");
  table.Add("Fraction", ".25");
  return table;
}

TEST(InitializerScript, StringLookups) {
  const CInitializerScript table = Table();
  struct Case {
    const char* key;
    const char* value;
  };
  for (Case c : {Case{"AppName", "First"}, Case{"WindowTitle", ""}, Case{"appname", "lower"}, Case{"APPNAME", ""},
                 Case{"Missing", ""}, Case{"App", ""}}) {
    EXPECT_EQ(table.GetString(c.key), c.value) << c.key;
  }
  EXPECT_EQ(table.GetString(nullptr), "");
}

TEST(InitializerScript, NumberLookupsReadLikeScanf) {
  const CInitializerScript table = Table();
  struct Case {
    const char* key;
    int value;
  };
  for (Case c : {Case{"Digits", 12}, Case{"Letters", 0}, Case{"Missing", 0}, Case{"WindowTitle", 0},
                 Case{"Signed", -42}, Case{"Plus", 7}, Case{"Huge", 2147483647}}) {
    EXPECT_EQ(table.GetInt(c.key), c.value) << c.key;
  }
  EXPECT_FLOAT_EQ(table.GetFloat("Float"), 15.0f);
  EXPECT_FLOAT_EQ(table.GetFloat("Fraction"), 0.25f);
  EXPECT_FLOAT_EQ(table.GetFloat("Letters"), 0.0f);
  EXPECT_FLOAT_EQ(table.GetFloat("Missing"), 0.0f);
}

}  // namespace
}  // namespace VuskGameSDK4th::Base::AppFrame
