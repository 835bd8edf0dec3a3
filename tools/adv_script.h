#pragma once
// The adventure-script compiler: turns the text form of a script's commands (adv_script_format.md) into
// the engine's compiled script ("VURERAZ_ADVSCRIPT2"), and writes compiled scripts from records directly
// (tests use that to build files a compiler would never produce).

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace advscript {

/// One command record as the compiled file stores it. Strings are Shift-JIS bytes.
struct Record {
  uint32_t id = 0;
  std::array<uint32_t, 2> extra{};
  int32_t code = 0;
  std::array<int32_t, 32> args{};
  uint32_t next = 0;
  std::array<uint32_t, 16> branch{};
  std::string text;
  std::array<std::string, 32> strings;
};

/// The compiled bytes of the records, in order.
std::vector<uint8_t> WriteScript(const std::vector<Record>& records);

/// Compiles the text form (UTF-8). On failure returns false with every error of the text in *error, one
/// "<fileName>:<line>: <what is wrong>" per line in the order of the lines, and no records.
bool Compile(const std::string& text, const std::string& fileName, std::vector<Record>* records, std::string* error);

/// The code of a command name of the text form (case-insensitive), or -1.
int CommandCode(const std::string& name);
/// Every command name of the text form with its code.
std::vector<std::pair<std::string, int>> CommandNames();

}  // namespace advscript
