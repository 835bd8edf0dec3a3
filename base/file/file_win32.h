#pragma once
// The handle under a loose file. Reads and writes are retried: a transfer that fails is started again from
// where it began, up to ten times, and a failed transfer leaves the position where it began.

#include <cstdint>
#include <string>

#include "platform/win_file.h"

namespace VuskGameSDK4th::Base::File {

class CFileWin32 {
 public:
  CFileWin32() = default;
  ~CFileWin32();
  CFileWin32(const CFileWin32&) = delete;
  CFileWin32& operator=(const CFileWin32&) = delete;

  /// An existing file for reading (shared for reading, sequential scan).
  bool Open(const char* path);
  /// For reading and writing, not shared: truncated (CREATE_ALWAYS) or kept with the position at the end
  /// (OPEN_ALWAYS).
  bool Create(const char* path, bool truncate);
  void Close();
  /// All n bytes or nothing.
  bool Read(void* buffer, uint32_t n);
  bool Write(const void* buffer, uint32_t n);
  /// Moves the position by a signed distance (FILE_BEGIN, FILE_CURRENT, FILE_END); a position before the start
  /// fails and leaves it.
  bool Seek(int32_t offset, DWORD method);
  /// Moves to an absolute position (0 to 4 GiB - 1).
  bool SetPosition(uint32_t position);
  /// 0 when not open.
  uint32_t Tell() const;
  /// 0xFFFFFFFF when not open or failing, and for a file of 4 GiB or more.
  uint32_t GetSize() const;
  /// Pushes written data to the disk.
  bool Flush();
  bool IsOpen() const { return m_Handle != INVALID_HANDLE_VALUE; }
  /// Where the open file lies on the disk (its Linux name, every link followed); empty when not open or when
  /// the system cannot say.
  std::string GetResolvedName() const;
  bool IsWritable() const { return m_Writable; }

 private:
  HANDLE m_Handle = INVALID_HANDLE_VALUE;
  bool m_Writable = false;
};

}  // namespace VuskGameSDK4th::Base::File
