#pragma once
// The start-up key table of "cfg\init.ini": key and value pairs in file order. Duplicates stay; a lookup
// takes the first pair with the key (compared byte by byte, case-sensitively). Read once at start-up and
// read-only afterwards, so any thread may look keys up without a lock.

#include <string>
#include <utility>
#include <vector>

namespace VuskGameSDK4th::Base::AppFrame {

class CInitializerScript {
 public:
  CInitializerScript() = default;
  virtual ~CInitializerScript() = default;

  /// Reads the key table from a cfg text file; a file that cannot be opened leaves the table empty,
  /// silently. Token 1 of a line is the key, token 2 the value ("" when absent), further tokens are ignored.
  void Load(const char* path);
  /// Whether the last Load opened its file (what it held may still be of no use).
  bool WasFileRead() const { return m_FileRead; }
  /// Appends one pair (what Load does for every line).
  void Add(std::string key, std::string value);

  /// The value of the first pair with this key, or "".
  std::string GetString(const char* key) const;
  /// The value read as "%d" reads it: leading white space, a sign and digits up to the first other
  /// character; 0 for an empty or non-numeric value. Values beyond the int range saturate.
  int GetInt(const char* key) const;
  /// The value read as "%f" reads it; 0 for an empty or non-numeric value.
  float GetFloat(const char* key) const;

 private:
  const std::string* Find(const char* key) const;

  std::vector<std::pair<std::string, std::string>> m_Pairs;
  bool m_FileRead = false;
};

}  // namespace VuskGameSDK4th::Base::AppFrame
