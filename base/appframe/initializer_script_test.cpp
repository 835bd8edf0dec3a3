#include "base/appframe/initializer_script.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "base/file/file_impl.h"
#include "base/testing/temp_folder.h"
#include "tools/pack_writer.h"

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

TEST(InitializerScript, LoadsKeyValueLinesOfTheCfgSyntax) {
  namespace fs = std::filesystem;
  enginetest::TempFolder dir;
  fs::path file = dir.Path() / "init.ini";
  // "ソ" is 0x83 0x5C: its second byte is a backslash and must stay in the value.
  std::ofstream(file, std::ios::binary) << "// start-up keys\r\n"
                                        << "\r\n"
                                        << "AppName\tGame  // trailing comment\r\n"
                                        << " FPS   30 extra\r\n"
                                        << "WindowTitle\r\n"
                                        << "Pos,10,20\r\n"
                                        << "Url\thttp:/x\n"
                                        << "Title\t\x83\x5C\x83\x74\x83\x67\r\n"
                                        << "AppName\tSecond\r\n"
                                        << "Last\tline";
  CInitializerScript table;
  table.Load(file.string().c_str());
  fs::remove(file);
  struct Case {
    const char* key;
    const char* value;
  };
  for (Case c : {Case{"AppName", "Game"}, Case{"FPS", "30"}, Case{"WindowTitle", ""}, Case{"Pos", "10"},
                 Case{"Url", "http:/x"}, Case{"Title", "\x83\x5C\x83\x74\x83\x67"}, Case{"Last", "line"},
                 Case{"//", ""}, Case{"extra", ""}}) {
    EXPECT_EQ(table.GetString(c.key), c.value) << c.key;
  }
  EXPECT_EQ(table.GetInt("FPS"), 30);

  CInitializerScript missing;
  missing.Load("no\\such\\init.ini");
  EXPECT_EQ(missing.GetString("AppName"), "");
}

TEST(InitializerScript, KeyTableIsFoundInAPackedCfgFolder) {
  // A shipped game keeps its cfg folder as cfg.pak: the key table is read from there like any cfg file.
  enginetest::TempFolder game;
  File::SetDataRoot(game.Engine());
  const std::string text = "AppName\tPacked\r\nFPS 30\r\n";
  std::string error;
  ASSERT_TRUE(packwriter::WriteDirectoryPack({{"init.ini", std::vector<uint8_t>(text.begin(), text.end())}},
                                             (game.Path() / "cfg.pak").string(), &error))
      << error;
  CInitializerScript table;
  table.Load(game.Engine("cfg\\init.ini").c_str());
  File::SetDataRoot("");
  EXPECT_EQ(table.GetString("AppName"), "Packed");
  EXPECT_EQ(table.GetInt("FPS"), 30);
}

}  // namespace
}  // namespace VuskGameSDK4th::Base::AppFrame
