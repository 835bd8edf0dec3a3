#include "base/appframe/command_line.h"

#include <cstring>

namespace VuskGameSDK4th::Base::AppFrame {

std::vector<std::string> SplitCommandLine(const char* commandLine) {
  std::vector<std::string> args;
  if (!commandLine) return args;
  const size_t length = std::strlen(commandLine);
  const char* text = commandLine;
  size_t pos = 0;
  while (pos < length) {
    if (text[pos] == '"') {
      const size_t start = ++pos;
      for (;;) {
        if (pos >= length) {
          args.emplace_back(text + start - 1, length - (start - 1));
          break;
        }
        if (text[pos] != '"') {
          ++pos;
          continue;
        }
        const size_t end = pos++;
        if (pos >= length || text[pos] == ' ') {
          if (pos < length) ++pos;
          args.emplace_back(text + start, end - start);
          break;
        }
        ++pos;  // the character after an inner quote is taken without a look
      }
    } else {
      const char* blank = static_cast<const char*>(std::memchr(text + pos, ' ', length - pos));
      const size_t end = blank ? static_cast<size_t>(blank - text) : length;
      args.emplace_back(text + pos, end - pos);
      pos = blank ? end + 1 : end;
    }
  }
  return args;
}

}  // namespace VuskGameSDK4th::Base::AppFrame
