#include "base/appframe/initializer_script.h"

#include "base/auxiliary/string_functions.h"
#include "base/file/script_reader.h"

namespace VuskGameSDK4th::Base::AppFrame {

void CInitializerScript::Load(const char* path) {
  // The cfg reader, so the key table has the syntax of every other cfg file and is found in packs too.
  File::CScriptReader reader;
  m_FileRead = path != nullptr && reader.Open(path);
  if (!m_FileRead) return;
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
  return value ? Auxiliary::StringToInt(*value) : 0;
}

float CInitializerScript::GetFloat(const char* key) const {
  const std::string* value = Find(key);
  return value ? Auxiliary::StringToFloat(*value) : 0.0f;
}

}  // namespace VuskGameSDK4th::Base::AppFrame
