// adv_compile <script.adv> <out.txt>: compiles an adventure script's text form (adv_script_format.md).

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/durable_file.h"
#include "tools/adv_script.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <script.adv> <out.txt>\n", argv[0]);
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "%s: cannot be read\n", argv[1]);
    return 1;
  }
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<advscript::Record> records;
  std::string error;
  if (!advscript::Compile(text, argv[1], &records, &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  const std::vector<uint8_t> bytes = advscript::WriteScript(records);
  if (!platform::ReplaceFileDurably(argv[2], bytes.data(), bytes.size())) {
    std::fprintf(stderr, "%s: cannot be written\n", argv[2]);
    return 1;
  }
  return 0;
}
