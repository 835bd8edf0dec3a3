#pragma once

#include "platform/win_file.h"

namespace VuskGameSDK4th::Base::File {

/// Existence test of one file or folder; keeps the find handle until Close or destruction.
class CFindFile {
 public:
  CFindFile() = default;
  ~CFindFile();
  CFindFile(const CFindFile&) = delete;
  CFindFile& operator=(const CFindFile&) = delete;

  bool Find(const char* path);
  void Close();

 private:
  HANDLE m_Handle = INVALID_HANDLE_VALUE;
};

}  // namespace VuskGameSDK4th::Base::File
