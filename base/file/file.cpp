#include "base/file/file.h"

#include "base/file/file_impl.h"

namespace VuskGameSDK4th::Base::File {

CFile::~CFile() { Close(); }

bool CFile::Create(const char* path, bool truncate) {
  Close();
  m_Impl = new CFileImpl;
  if (!m_Impl->Create(path, truncate)) {
    Close();
    return false;
  }
  return true;
}

int CFile::Load(const char* path) {
  Close();
  m_Impl = new CFileImpl;
  if (m_Impl->Load(path) != 1) {
    Close();
    return 0;
  }
  return 1;
}

void CFile::Close() {
  if (m_Impl == nullptr) return;
  if (m_Pooled) {
    CFileImpl::ReturnToPool(m_Impl);
  } else {
    delete m_Impl;
  }
  m_Impl = nullptr;
  m_Pooled = false;
}

uint32_t CFile::Read(void* buffer, uint32_t size, uint32_t count) {
  return m_Impl != nullptr ? m_Impl->Read(buffer, size, count) : 0;
}
uint32_t CFile::Write(const void* buffer, uint32_t size, uint32_t count) {
  return m_Impl != nullptr ? m_Impl->Write(buffer, size, count) : 0;
}
uint32_t CFile::GetSize() { return m_Impl != nullptr ? m_Impl->GetSize() : 0; }
bool CFile::Seek(int32_t offset, int origin) { return m_Impl != nullptr && m_Impl->Seek(offset, origin); }
uint32_t CFile::Tell() { return m_Impl != nullptr ? m_Impl->Tell() : 0; }
void CFile::Rewind() {
  if (m_Impl != nullptr) m_Impl->Rewind();
}
bool CFile::IsOpen() { return m_Impl != nullptr && m_Impl->IsOpen(); }
const uint8_t* CFile::GetMemory() { return m_Impl != nullptr ? m_Impl->GetMemory() : nullptr; }

}  // namespace VuskGameSDK4th::Base::File
