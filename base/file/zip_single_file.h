#pragma once

#include <string>

#include "base/file/compress_file_base.h"
#include "base/file/zip.h"

namespace VuskGameSDK4th::Base::File {

/// A file replaced by a single-file pack ("VUSKPACK4S") beside it.
class CZipSingleFile : public CCompressFileBase {
 public:
  ~CZipSingleFile() override;
  /// 1 loaded, 0 otherwise (a single-file pack never answers -1).
  int _Load(const char* fullPath) override;
  void _Release() override;

 private:
  CZip m_Zip;
};

/// The single-file pack that would stand for `path`, and the lower-cased file name it must hold.
void SingleFilePakName(const char* path, std::string* packPath, std::string* lowerFileName);
/// The pack exists, starts with the magic and holds the file's name.
bool SingleFilePakExists(const char* path);

}  // namespace VuskGameSDK4th::Base::File
