#pragma once
// The tokenizer of every text configuration file (Shift-JIS). One record per line; "//" starts a comment;
// tokens are separated by blanks, tabs and commas. Runs of blanks and tabs count once; commas are never
// collapsed, so ",," and ", " give an empty token between them. The second byte of a double-byte character
// is never taken for a separator, a comment slash or a line end.

#include <cstdint>
#include <string>

namespace VuskGameSDK4th::Base::File {

class CScriptReader {
 public:
  CScriptReader() = default;
  virtual ~CScriptReader() = default;
  CScriptReader(const CScriptReader&) = delete;
  CScriptReader& operator=(const CScriptReader&) = delete;

  /// Reads the whole file through CFile (packs included). False when it does not open or read.
  bool Open(const char* path);
  /// The same from a copy of a memory buffer; always true.
  bool OpenFromMemory(const char* text, uint32_t length);
  /// The next non-empty line split into its first `count` tokens (`tokens` holds count strings; the ones
  /// beyond the line stay empty). count 0 only advances. False at the end, and when a double-byte
  /// character's first byte is the last byte of the text.
  bool ReadLine(int count, std::string* tokens);
  /// The next physical line without CR and LF, unprocessed; does not count as a line.
  bool ReadRawLine(std::string& line);
  /// Back to the start, then n ReadLine(0); true when all n lines were there.
  bool SeekLine(int n);
  void SetCollapseBlanks(bool collapse) { m_CollapseBlanks = collapse; }
  bool IsEnd() const;
  /// Lines ReadLine handed out since the last Open, OpenFromMemory or SeekLine.
  int GetLineCount() const { return m_LineCount; }

  /// The largest file Open reads.
  static constexpr uint32_t kMaxTextSize = 64u * 1024 * 1024;

 private:
  void _Reset();
  // The next physical line into `line`; false at the end or on a lead byte that ends the text.
  bool _ReadPhysicalLine(std::string& line);
  void _Process(std::string& line) const;

  std::string m_Text;  // the text and the line feed appended to it
  bool m_HasText = false;
  size_t m_Cursor = 0;
  uint32_t m_Length = 0;
  int m_LineCount = 0;
  bool m_BlankSeparates = true;
  bool m_CommaSeparates = true;
  bool m_CollapseBlanks = true;
  bool m_CollapseCommas = false;
};

}  // namespace VuskGameSDK4th::Base::File
