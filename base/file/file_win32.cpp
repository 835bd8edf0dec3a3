#include "base/file/file_win32.h"

#include "platform/path_translation.h"

namespace VuskGameSDK4th::Base::File {

namespace {
constexpr int kAttempts = 10;
}

CFileWin32::~CFileWin32() { Close(); }

bool CFileWin32::Open(const char* path) {
  Close();
  m_Handle = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN,
                         nullptr);
  return IsOpen();
}

bool CFileWin32::Create(const char* path, bool truncate) {
  Close();
  m_Handle = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, truncate ? CREATE_ALWAYS : OPEN_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (!IsOpen()) return false;
  m_Writable = true;
  if (!truncate) Seek(0, FILE_END);
  return true;
}

void CFileWin32::Close() {
  if (IsOpen()) CloseHandle(m_Handle);
  m_Handle = INVALID_HANDLE_VALUE;
  m_Writable = false;
}

bool CFileWin32::Read(void* buffer, uint32_t n) {
  if (!IsOpen()) return false;
  const uint32_t start = Tell();
  auto* out = static_cast<uint8_t*>(buffer);
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    if (attempt > 0) SetPosition(start);
    uint32_t done = 0;
    bool error = false;
    while (done < n) {
      DWORD got = 0;
      if (!ReadFile(m_Handle, out + done, n - done, &got, nullptr)) {
        error = true;
        break;
      }
      if (got == 0) {
        // The end of the file before all bytes were in: no retry can change that.
        SetPosition(start);
        return false;
      }
      done += got;
    }
    if (!error) return true;
  }
  SetPosition(start);
  return false;
}

bool CFileWin32::Write(const void* buffer, uint32_t n) {
  if (!IsOpen() || !m_Writable) return false;
  const uint32_t start = Tell();
  const auto* in = static_cast<const uint8_t*>(buffer);
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    if (attempt > 0) SetPosition(start);
    uint32_t done = 0;
    bool failed = false;
    while (done < n) {
      DWORD put = 0;
      if (!WriteFile(m_Handle, in + done, n - done, &put, nullptr) || put == 0) {
        failed = true;
        break;
      }
      done += put;
    }
    if (!failed) return true;
  }
  SetPosition(start);
  return false;
}

bool CFileWin32::Seek(int32_t offset, DWORD method) {
  if (!IsOpen()) return false;
  // A signed distance, as SetFilePointer takes it without a high part: a position before the start fails.
  return SetFilePointer(m_Handle, offset, nullptr, method) != INVALID_SET_FILE_POINTER;
}

bool CFileWin32::SetPosition(uint32_t position) {
  if (!IsOpen()) return false;
  // Positions are unsigned: the high part keeps one above 2 GiB from reading as negative.
  LONG high = 0;
  return SetFilePointer(m_Handle, static_cast<LONG>(position), &high, FILE_BEGIN) != INVALID_SET_FILE_POINTER ||
         GetLastError() == ERROR_SUCCESS;
}

uint32_t CFileWin32::Tell() const {
  if (!IsOpen()) return 0;
  DWORD position = SetFilePointer(m_Handle, 0, nullptr, FILE_CURRENT);
  return position == INVALID_SET_FILE_POINTER ? 0 : position;
}

uint32_t CFileWin32::GetSize() const {
  if (!IsOpen()) return 0xFFFFFFFFu;
  // A size of 4 GiB or more has no 32-bit form: its low part would pass for a small file.
  DWORD high = 0;
  const DWORD low = GetFileSize(m_Handle, &high);
  return high != 0 ? 0xFFFFFFFFu : low;
}

std::string CFileWin32::GetResolvedName() const {
  return IsOpen() ? platform::ResolvedNameOfHandle(m_Handle) : std::string();
}

bool CFileWin32::Flush() { return IsOpen() && FlushFileBuffers(m_Handle); }

}  // namespace VuskGameSDK4th::Base::File
