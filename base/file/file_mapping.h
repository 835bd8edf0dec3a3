#pragma once
// A named block of shared memory (backed by the page file) and the named mutex that guards its use: the
// mutex is named after the mapping with "MutexName" appended and is held from Map to Unmap.

#include <cstdint>
#include <string>

#include "base/thread/mutex.h"
#include "platform/win_types.h"

namespace VuskGameSDK4th::Base::File {

class CFileMapping {
 public:
  CFileMapping() = default;
  ~CFileMapping();
  CFileMapping(const CFileMapping&) = delete;
  CFileMapping& operator=(const CFileMapping&) = delete;

  /// Creates the memory of that name, or opens it when it exists already; true when there is a handle.
  bool Create(const char* name, uint64_t size);
  /// Takes the mutex and maps the whole block; null without a mapping, or when the mutex is not had within
  /// kLockTimeoutMs (another process holding it must not stall the caller's thread for good).
  void* Map();
  /// Unmaps the view and gives the mutex back.
  void Unmap();
  /// Unmap, then closes the mapping and forgets the name.
  void Close();
  /// Claim `claim` on the memory, held by this mapping until Close or the process's end however it ends
  /// (platform::HoldMappingClaim); false without a mapping, or when another mapping of it holds the claim.
  bool HoldClaim(uint32_t claim);
  /// Another mapping of the memory, in this process or another, holds claim `claim`.
  bool IsClaimHeldElsewhere(uint32_t claim) const;

  static constexpr DWORD kLockTimeoutMs = 3000;

 private:
  std::string m_Name;
  HANDLE m_Mapping = nullptr;
  void* m_View = nullptr;
  Thread::CMutex m_Mutex;
  bool m_Locked = false;
};

}  // namespace VuskGameSDK4th::Base::File
