#include "base/appframe/command_line.h"

#include <gtest/gtest.h>

namespace VuskGameSDK4th::Base::AppFrame {
namespace {

TEST(SplitCommandLine, Table) {
  struct Case {
    const char* line;
    std::vector<std::string> args;
  };
  const Case cases[] = {
      {nullptr, {}},
      {"", {}},
      {"game", {"game"}},
      {"\"/opt/my game/vngame\" SCRIPT_TOOL_EXECUTE", {"/opt/my game/vngame", "SCRIPT_TOOL_EXECUTE"}},
      {"a  b", {"a", "", "b"}},
      {"a b ", {"a", "b"}},
      {" a", {"", "a"}},
      {"a\tb c", {"a\tb", "c"}},  // only the blank separates
      {"\"never closed", {"\"never closed"}},
      {"\"\" x", {"", "x"}},
      {"\"a\"b c\" d", {"a\"b c", "d"}},  // a quote not followed by a blank stays, with the next character
      {"\"a\"\" b", {"\"a\"\" b"}},  // the quote after an inner quote is skipped unseen: never closed
      {"\"a\"b", {"\"a\"b"}},             // the inner quote's skip reaches the end: never closed
      {"\"a\" ", {"a"}},
      {"x \"y z\"", {"x", "y z"}},
  };
  for (const Case& c : cases) EXPECT_EQ(SplitCommandLine(c.line), c.args) << (c.line ? c.line : "(null)");
}

}  // namespace
}  // namespace VuskGameSDK4th::Base::AppFrame
