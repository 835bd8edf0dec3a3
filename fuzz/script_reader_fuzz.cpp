// CScriptReader on any text: every line with several token counts, raw lines and seeks, with both blank
// settings. The text is handed over from an exact-size copy so a read past its end is caught.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/file/script_reader.h"

using VuskGameSDK4th::Base::File::CScriptReader;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<char> text(data, data + size);
  for (bool collapse : {true, false}) {
    CScriptReader reader;
    reader.SetCollapseBlanks(collapse);
    reader.OpenFromMemory(text.data(), static_cast<uint32_t>(text.size()));
    std::string tokens[5];
    int lines = 0;
    while (reader.ReadLine(1 + lines % 5, tokens) && lines < 100000) ++lines;
    reader.SeekLine(lines / 2);
    std::string raw;
    while (reader.ReadRawLine(raw)) {
    }
  }
  return 0;
}
