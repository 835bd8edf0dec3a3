#include "base/appframe/initializer_script.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/log_file.h"

namespace VuskGameSDK4th::Base::AppFrame {

namespace {

bool IsLeadByte(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// One line of the cfg syntax with blank runs collapsed: the comment cut off ("//"), then the first two
// tokens, separated by a run of blanks and tabs or by a single comma. A single leading blank is skipped.
// False for a line that is empty once the comment is gone. Double-byte characters are never split.
bool SplitKeyValue(const std::string& raw, std::string& key, std::string& value) {
  std::string line;
  for (size_t i = 0; i < raw.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(raw[i]);
    if (IsLeadByte(c) && i + 1 < raw.size()) {
      line += raw[i];
      line += raw[++i];
      continue;
    }
    if (c == '/' && i + 1 < raw.size() && raw[i + 1] == '/') break;
    if (IsBlank(raw[i])) {
      line += raw[i];
      while (i + 1 < raw.size() && IsBlank(raw[i + 1])) ++i;
      continue;
    }
    line += raw[i];
  }
  if (line.empty()) return false;
  size_t pos = line[0] == ' ' ? 1 : 0;
  std::string* tokens[2] = {&key, &value};
  for (std::string* token : tokens) {
    token->clear();
    while (pos < line.size()) {
      unsigned char c = static_cast<unsigned char>(line[pos]);
      if (IsLeadByte(c) && pos + 1 < line.size()) {
        token->append(line, pos, 2);
        pos += 2;
        continue;
      }
      ++pos;
      if (IsBlank(line[pos - 1]) || line[pos - 1] == ',') break;
      *token += line[pos - 1];
    }
  }
  return true;
}

}  // namespace

void CInitializerScript::Load(const char* path) {
  std::string text;
  if (!path || !platform::ReadTextFile(path, text)) return;
  size_t start = 0;
  while (start < text.size()) {
    // A line ends at LF; the second byte of a double-byte character is never a line end.
    size_t end = start;
    while (end < text.size() && text[end] != '\n')
      end += IsLeadByte(static_cast<unsigned char>(text[end])) ? 2 : 1;
    if (end > text.size()) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::string key, value;
    if (SplitKeyValue(line, key, value)) Add(std::move(key), std::move(value));
    start = end + 1;
  }
}

void CInitializerScript::Add(std::string key, std::string value) {
  m_Pairs.emplace_back(std::move(key), std::move(value));
}

const std::string* CInitializerScript::Find(const char* key) const {
  if (!key) return nullptr;
  for (const auto& pair : m_Pairs)
    if (pair.first == key) return &pair.second;
  return nullptr;
}

std::string CInitializerScript::GetString(const char* key) const {
  const std::string* value = Find(key);
  return value ? *value : std::string();
}

int CInitializerScript::GetInt(const char* key) const {
  const std::string* value = Find(key);
  if (!value) return 0;
  const char* p = value->c_str();
  // The white space "%d" skips, in the C locale.
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  long long magnitude = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    magnitude = magnitude * 10 + (*p - '0');
    if (magnitude > static_cast<long long>(INT_MAX) + 1) magnitude = static_cast<long long>(INT_MAX) + 1;
  }
  long long result = negative ? -magnitude : magnitude;
  if (result > INT_MAX) result = INT_MAX;
  return static_cast<int>(result);
}

float CInitializerScript::GetFloat(const char* key) const {
  const std::string* value = Find(key);
  if (!value || value->empty()) return 0.0f;
  // strtof reads the way "%f" does; the engine never changes the C locale, so '.' is the decimal point.
  return std::strtof(value->c_str(), nullptr);
}

}  // namespace VuskGameSDK4th::Base::AppFrame
