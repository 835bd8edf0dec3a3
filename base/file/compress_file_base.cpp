#include "base/file/compress_file_base.h"

#include <cstring>

#include "base/auxiliary/debug_print.h"

namespace VuskGameSDK4th::Base::File {

bool CCompressFileBase::Create(const char*, bool) {
  Close();
  Auxiliary::DebugPrint("CCompressFileBase::Create() 圧縮ファイルの作成には対応していません。");
  return false;
}

int CCompressFileBase::Load(const char* path) {
  Close();
  int result = _Load(path);
  Rewind();
  return result;
}

void CCompressFileBase::Close() {
  _Release();
  m_Data = nullptr;
  m_Size = 0;
  m_Cursor = nullptr;
  m_Position = 0;
}

void CCompressFileBase::_SetData(uint8_t* data, uint32_t size) {
  m_Data = data;
  m_Size = data != nullptr ? size : 0;
  Rewind();
}

uint32_t CCompressFileBase::Read(void* buffer, uint32_t size, uint32_t count) {
  if (size == 0 || count == 0 || m_Data == nullptr) return 0;
  const uint64_t wanted = static_cast<uint64_t>(size) * count;
  const uint32_t remaining = m_Position < m_Size ? m_Size - m_Position : 0;
  if (remaining >= wanted) {
    std::memcpy(buffer, m_Cursor, static_cast<size_t>(wanted));
    m_Position += static_cast<uint32_t>(wanted);
    m_Cursor += wanted;
    return count;
  }
  if (remaining > 0) std::memcpy(buffer, m_Cursor, remaining);
  m_Position += remaining;
  m_Cursor += remaining;
  return remaining / size;
}

uint32_t CCompressFileBase::Write(const void*, uint32_t, uint32_t) {
  Auxiliary::DebugPrint("CCompressFileBase::Write() 圧縮ファイル書き出しには対応していません。");
  return 0;
}

bool CCompressFileBase::Seek(int32_t offset, int origin) {
  int64_t target;
  switch (origin) {
    case 0: target = offset; break;
    case 1: target = static_cast<int64_t>(m_Position) + offset; break;
    case 2: target = static_cast<int64_t>(m_Size) + offset; break;
    default: return false;
  }
  if (target < 0 || target > static_cast<int64_t>(UINT32_MAX)) return false;
  m_Position = static_cast<uint32_t>(target);
  // The cursor is only used while the position is inside the data.
  m_Cursor = m_Data != nullptr && m_Position <= m_Size ? m_Data + m_Position : m_Data;
  return true;
}

void CCompressFileBase::Rewind() {
  m_Cursor = m_Data;
  m_Position = 0;
}

}  // namespace VuskGameSDK4th::Base::File
