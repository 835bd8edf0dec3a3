#include "base/appframe/initializer_script.h"

#include <climits>
#include <cstdlib>

#include "base/file/script_reader.h"

namespace VuskGameSDK4th::Base::AppFrame {

void CInitializerScript::Load(const char* path) {
  // The cfg reader, so the key table has the syntax of every other cfg file and is found in packs too.
  File::CScriptReader reader;
  if (!path || !reader.Open(path)) return;
  reader.SetCollapseBlanks(true);
  std::string tokens[2];
  while (reader.ReadLine(2, tokens)) Add(std::move(tokens[0]), std::move(tokens[1]));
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
