#include "base/file/script_reader.h"

#include "base/auxiliary/string_functions.h"
#include "base/file/file.h"

namespace VuskGameSDK4th::Base::File {

namespace {
bool IsLead(char c) { return Auxiliary::IsSJISLeadByte(static_cast<unsigned char>(c)); }
bool IsBlank(char c) { return c == ' ' || c == '\t'; }
}  // namespace

void CScriptReader::_Reset() {
  m_Cursor = 0;
  m_LineCount = 0;
}

bool CScriptReader::Open(const char* path) {
  m_Text.clear();
  m_HasText = false;
  m_Length = 0;
  _Reset();
  CFile file;
  if (file.Load(path) != 1) return false;
  const uint32_t size = file.GetSize();
  if (size == 0xFFFFFFFFu || size > kMaxTextSize) return false;
  std::string text(size, '\0');
  if (size != 0 && file.Read(text.data(), 1, size) != size) return false;
  return OpenFromMemory(text.data(), size);
}

bool CScriptReader::OpenFromMemory(const char* text, uint32_t length) {
  m_Text.assign(text, length);
  m_Text.push_back('\n');
  m_Length = length;
  m_HasText = true;
  _Reset();
  return true;
}

bool CScriptReader::IsEnd() const { return !m_HasText || m_Cursor > m_Length; }

bool CScriptReader::_ReadPhysicalLine(std::string& line) {
  line.clear();
  if (IsEnd()) return false;
  while (m_Cursor <= m_Length) {
    const char c = m_Text[m_Cursor];
    if (IsLead(c)) {
      // A lead byte with nothing after it in the text: the text is cut inside a character.
      if (m_Cursor + 1 >= m_Length) {
        m_Cursor = m_Length + 1;
        return false;
      }
      line += c;
      line += m_Text[m_Cursor + 1];
      m_Cursor += 2;
      continue;
    }
    ++m_Cursor;
    if (c == '\n') return true;
    if (c != '\r') line += c;
  }
  return true;
}

void CScriptReader::_Process(std::string& line) const {
  std::string out;
  out.reserve(line.size());
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (IsLead(c) && i + 1 < line.size()) {
      out += c;
      out += line[++i];
      continue;
    }
    if (c == '/' && i + 1 < line.size() && line[i + 1] == '/') break;
    out += c;
    if (IsBlank(c) && m_CollapseBlanks) {
      while (i + 1 < line.size() && IsBlank(line[i + 1])) ++i;
    } else if (c == ',' && m_CollapseCommas) {
      while (i + 1 < line.size() && line[i + 1] == ',') ++i;
    }
  }
  line.swap(out);
}

bool CScriptReader::ReadLine(int count, std::string* tokens) {
  for (int i = 0; i < count; ++i) tokens[i].clear();
  if (!m_HasText) return false;
  std::string line;
  for (;;) {
    if (IsEnd() || !_ReadPhysicalLine(line)) return false;
    _Process(line);
    if (!line.empty()) break;
  }
  size_t pos = (m_CollapseBlanks && line[0] == ' ') ? 1 : 0;
  for (int t = 0; t < count && pos < line.size(); ++t) {
    while (pos < line.size()) {
      const char c = line[pos];
      if (IsLead(c) && pos + 1 < line.size()) {
        tokens[t] += c;
        tokens[t] += line[pos + 1];
        pos += 2;
        continue;
      }
      ++pos;
      const bool separator =
          (IsBlank(c) && m_BlankSeparates && m_CommaSeparates) || (c == ',' && m_CommaSeparates);
      if (separator) break;
      tokens[t] += c;
    }
  }
  ++m_LineCount;
  return true;
}

bool CScriptReader::ReadRawLine(std::string& line) {
  line.clear();
  if (IsEnd()) return false;
  return _ReadPhysicalLine(line);
}

bool CScriptReader::SeekLine(int n) {
  _Reset();
  int read = 0;
  while (read < n && ReadLine(0, nullptr)) ++read;
  m_LineCount = read;
  return read == n;
}

}  // namespace VuskGameSDK4th::Base::File
