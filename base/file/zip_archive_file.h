#pragma once

#include "base/file/compress_file_base.h"
#include "base/file/zip.h"

namespace VuskGameSDK4th::Base::File {

/// An entry of the nearest directory pack ("VUSKPACK4A") above the requested path.
class CZipArchiveFile : public CCompressFileBase {
 public:
  ~CZipArchiveFile() override;
  int _Load(const char* fullPath) override;
  void _Release() override;

 private:
  CZip m_Zip;
};

}  // namespace VuskGameSDK4th::Base::File
