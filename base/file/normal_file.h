#pragma once

#include "base/file/file.h"
#include "base/file/file_win32.h"

namespace VuskGameSDK4th::Base::File {

/// A loose file.
class CNormalFile : public IFile {
 public:
  bool Create(const char* path, bool truncate) override;
  int Load(const char* path) override;
  void Close() override;
  /// size x count is computed in 64 bits: a request larger than 4 GiB reads nothing.
  uint32_t Read(void* buffer, uint32_t size, uint32_t count) override;
  uint32_t Write(const void* buffer, uint32_t size, uint32_t count) override;
  uint32_t GetSize() override;
  bool Seek(int32_t offset, int origin) override;
  uint32_t Tell() override;
  void Rewind() override;
  bool IsOpen() override;
  /// Pushes written data to the disk (before a new file replaces an old one).
  bool Flush();

 private:
  CFileWin32 m_File;
};

}  // namespace VuskGameSDK4th::Base::File
