#include "base/file/find_file.h"

namespace VuskGameSDK4th::Base::File {

CFindFile::~CFindFile() { Close(); }

bool CFindFile::Find(const char* path) {
  Close();
  WIN32_FIND_DATAA data;
  m_Handle = FindFirstFileA(path, &data);
  return m_Handle != INVALID_HANDLE_VALUE;
}

void CFindFile::Close() {
  if (m_Handle != INVALID_HANDLE_VALUE) FindClose(m_Handle);
  m_Handle = INVALID_HANDLE_VALUE;
}

}  // namespace VuskGameSDK4th::Base::File
