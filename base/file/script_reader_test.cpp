#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/file/file_impl.h"
#include "base/file/script_reader.h"
#include "base/testing/temp_folder.h"
#include "tools/pack_writer.h"

using namespace VuskGameSDK4th::Base::File;

namespace {

// Every line of the text read with `count` tokens.
std::vector<std::vector<std::string>> Lines(const std::string& text, int count) {
  CScriptReader reader;
  reader.OpenFromMemory(text.data(), static_cast<uint32_t>(text.size()));
  std::vector<std::vector<std::string>> out;
  std::vector<std::string> tokens(count);
  while (reader.ReadLine(count, tokens.data())) out.push_back(tokens);
  return out;
}

using Rows = std::vector<std::vector<std::string>>;

TEST(ScriptReader, SplitsLinesIntoTokens) {
  struct Case {
    const char* what;
    std::string text;
    int count;
    Rows expected;
  } cases[] = {
      {"blank runs, tab and comment", "  #frame   10\t20 // pos", 3, {{"#frame", "10", "20"}}},
      {"commas do not collapse", "1,2,,3", 4, {{"1", "2", "", "3"}}},
      {"comma then blank gives an empty token", "10, 20", 3, {{"10", "", "20"}}},
      {"leading tab gives an empty first token", "\tx y", 3, {{"", "x", "y"}}},
      {"extra content is dropped", "a b c", 2, {{"a", "b"}}},
      {"missing tokens stay empty", "a", 3, {{"a", "", ""}}},
      {"single slash is ordinary", "a/b c//d", 3, {{"a/b", "c", ""}}},
      {"comment-only and empty lines are skipped", "// note\n\n\r\nx\r\n", 1, {{"x"}}},
      {"last line without a break", "a b\nc d", 2, {{"a", "b"}, {"c", "d"}}},
      // "表" is 0x95 0x5C and "ソ" 0x83 0x5C: the second byte is a backslash, never a separator or slash.
      {"trail byte 0x5C stays inside its token", "\x95\x5C,\x83\x5C\x83\x5C x", 3,
       {{"\x95\x5C", "\x83\x5C\x83\x5C", "x"}}},
      // 0x81 0x2F is not a character, but its second byte looks like '/', and 0x81 0x2C like ','.
      {"trail bytes that look like '/' and ','", "a\x81\x2F/b \x81\x2C", 2, {{"a\x81\x2F/b", "\x81\x2C"}}},
  };
  for (const auto& c : cases) EXPECT_EQ(Lines(c.text, c.count), c.expected) << c.what;
}

TEST(ScriptReader, LeadByteAtTheEndOfTheText) {
  EXPECT_EQ(Lines("a b\nc\x83", 2), (Rows{{"a", "b"}}));
  CScriptReader reader;
  reader.OpenFromMemory("\x95", 1);
  std::string token;
  EXPECT_FALSE(reader.ReadLine(1, &token));
  EXPECT_FALSE(reader.ReadLine(1, &token));  // stays at the end
  EXPECT_TRUE(reader.IsEnd());
  std::string raw;
  EXPECT_FALSE(reader.ReadRawLine(raw));
}

TEST(ScriptReader, LineCountSeekAndRawLines) {
  const std::string text = "x\r\n\r\ny\r\n";
  CScriptReader reader;
  reader.OpenFromMemory(text.data(), static_cast<uint32_t>(text.size()));
  std::string token;
  EXPECT_TRUE(reader.ReadLine(1, &token));
  EXPECT_EQ(reader.GetLineCount(), 1);
  EXPECT_TRUE(reader.ReadLine(1, &token));
  EXPECT_EQ(token, "y");
  EXPECT_EQ(reader.GetLineCount(), 2);
  EXPECT_FALSE(reader.ReadLine(1, &token));
  EXPECT_EQ(token, "");

  EXPECT_TRUE(reader.SeekLine(2));
  EXPECT_FALSE(reader.ReadLine(1, &token));
  EXPECT_FALSE(reader.SeekLine(3));

  EXPECT_TRUE(reader.SeekLine(1));
  std::string raw = "junk";
  EXPECT_TRUE(reader.ReadRawLine(raw));
  EXPECT_EQ(raw, "");
  EXPECT_TRUE(reader.ReadRawLine(raw));
  EXPECT_EQ(raw, "y");
  EXPECT_EQ(reader.GetLineCount(), 1);  // raw lines are not counted
}

TEST(ScriptReader, CollapseSwitch) {
  CScriptReader reader;
  reader.SetCollapseBlanks(false);
  const std::string text = " a  b";
  reader.OpenFromMemory(text.data(), static_cast<uint32_t>(text.size()));
  std::string tokens[4];
  ASSERT_TRUE(reader.ReadLine(4, tokens));
  EXPECT_EQ(tokens[0], "");  // the leading blank separates too
  EXPECT_EQ(tokens[1], "a");
  EXPECT_EQ(tokens[2], "");
  EXPECT_EQ(tokens[3], "b");
}

TEST(ScriptReader, OpensFilesThroughTheFileLayer) {
  enginetest::TempFolder game;
  SetDataRoot(game.Engine());
  std::string error;
  ASSERT_TRUE(packwriter::WriteDirectoryPack({{"init.ini", {'A', 'p', 'p', ' ', '1', '\n'}}},
                                             (game.Path() / "cfg.pak").string(), &error));
  CScriptReader reader;
  EXPECT_TRUE(reader.Open(game.Engine("cfg\\init.ini").c_str()));
  std::string tokens[2];
  EXPECT_TRUE(reader.ReadLine(2, tokens));
  EXPECT_EQ(tokens[1], "1");
  EXPECT_FALSE(reader.Open(game.Engine("cfg\\missing.ini").c_str()));
  EXPECT_FALSE(reader.ReadLine(2, tokens));
  SetDataRoot("");
}

}  // namespace
