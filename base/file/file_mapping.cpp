#include "base/file/file_mapping.h"

#include "base/auxiliary/debug_print.h"
#include "platform/win_mapping.h"

namespace VuskGameSDK4th::Base::File {

CFileMapping::~CFileMapping() { Close(); }

bool CFileMapping::Create(const char* name, uint64_t size) {
  Close();
  HANDLE mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, SEC_COMMIT | PAGE_READWRITE,
                                      static_cast<DWORD>(size >> 32), static_cast<DWORD>(size), name);
  if (mapping == nullptr) return false;
  m_Mapping = mapping;
  m_Name = name != nullptr ? name : "";
  return true;
}

void* CFileMapping::Map() {
  Unmap();
  if (m_Mapping == nullptr) return nullptr;
  const std::string mutexName = m_Name + "MutexName";
  switch (m_Mutex.Create(mutexName.c_str())) {
    case Thread::CMutex::kCreated:
      break;
    case Thread::CMutex::kAlreadyExists: {
      const DWORD wait = m_Mutex.Wait(kLockTimeoutMs);
      if (wait != WAIT_OBJECT_0 && wait != WAIT_ABANDONED) {
        m_Mutex.Close();
        Auxiliary::DebugPrint("CFileMapping::Map() 共有メモリのミューテックスを取得できませんでした[%s]",
                              mutexName.c_str());
        return nullptr;
      }
      break;
    }
    default:
      Auxiliary::DebugPrint("CFileMapping::Map() ミューテックスの作成に失敗しました[%s]", mutexName.c_str());
      return nullptr;
  }
  m_Locked = true;
  m_View = MapViewOfFile(m_Mapping, FILE_MAP_ALL_ACCESS, 0, 0, 0);
  if (m_View == nullptr) Unmap();
  return m_View;
}

void CFileMapping::Unmap() {
  if (m_View != nullptr) UnmapViewOfFile(m_View);
  m_View = nullptr;
  if (m_Locked) m_Mutex.Close();
  m_Locked = false;
}

void CFileMapping::Close() {
  Unmap();
  if (m_Mapping != nullptr) CloseHandle(m_Mapping);
  m_Mapping = nullptr;
  m_Name.clear();
}

bool CFileMapping::HoldClaim(uint32_t claim) {
  return m_Mapping != nullptr && platform::HoldMappingClaim(m_Mapping, claim);
}

bool CFileMapping::IsClaimHeldElsewhere(uint32_t claim) const {
  return m_Mapping != nullptr && platform::IsMappingClaimHeld(m_Mapping, claim);
}

}  // namespace VuskGameSDK4th::Base::File
