#include "squirrel/compiler.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct BadSource {
  const char* src;
  int line;
  const char* message;
};

TEST(ScriptCompiler, MalformedSourceIsAnErrorWithItsLine) {
  const BadSource cases[] = {
      {"local s = \"open", 1, "unfinished string"},
      {"local a = 1;\n/* never closed", 2, "missing \"*/\" in comment"},
      {"local = 5;", 1, "expected 'IDENTIFIER'"},
      {"local a = 1;\nlocal b = (1 + ;", 2, "expression expected"},
      {"x = \"\\q\";", 1, "unrecognised escaper char"},
      {"break;", 1, "'break' has to be in a loop block"},
      {"switch (1) { case 1: continue; }", 1, "'continue' has to be in a loop block"},
      {"try { }", 1, "expected 'catch'"},
      {"a b", 1, "end of statement expected"},
      {"1 = 2;", 1, "can't assign expression"},
      {"local a; a <- 1;", 1, "can't 'create' a local slot"},
      {"function f( {}", 1, "expected 'IDENTIFIER'"},
      {"local t = {a = 1", 1, "expected 'IDENTIFIER'"},
      {"0x;", 1, "expected hex digits"},
      {"1.5e;", 1, "exponent expected"},
      {"local c = 'ab';", 1, "constant too long"},
      {"\"a\nb\"", 1, "newline in a constant"},
      {"function f(a, b = 1, ...) {}", 1, "function with default parameters cannot have variable number of parameters"},
      {"local g = function(a = 1, ...) {}", 1,
       "function with default parameters cannot have variable number of parameters"},
  };
  sq::Heap heap;
  for (const auto& c : cases) {
    sq::Value proto;
    sq::CompileError err;
    std::string src = c.src;
    EXPECT_FALSE(sq::CompileBuffer(&heap, src.data(), src.size(), "bad.nut", proto, err)) << c.src;
    EXPECT_EQ(c.line, err.line) << c.src;
    EXPECT_NE(std::string::npos, err.message.find(c.message)) << c.src << " -> " << err.message;
  }
}

TEST(ScriptCompiler, DeepNestingIsRefusedNotACrash) {
  sq::Heap heap;
  for (const std::string& unit : {std::string("("), std::string("{"), std::string("-"), std::string("["),
                                  std::string("function(){"), std::string("a = ")}) {
    std::string src;
    for (int i = 0; i < 20000; ++i) src += unit;
    sq::Value proto;
    sq::CompileError err;
    EXPECT_FALSE(sq::CompileBuffer(&heap, src.data(), src.size(), "deep.nut", proto, err)) << unit;
  }
}

TEST(ScriptCompiler, BytesAboveAsciiAndZeroBytesInStrings) {
  sq::Heap heap;
  std::string src = "local s = \"\x82\xa0";
  src += '\0';
  src += "\";";
  sq::Value proto;
  sq::CompileError err;
  ASSERT_TRUE(sq::CompileBuffer(&heap, src.data(), src.size(), "bytes.nut", proto, err)) << err.message;
  const auto& k = proto.proto()->constants;
  ASSERT_FALSE(k.empty());
  EXPECT_EQ(3u, k[0].str()->len);
}

}  // namespace
