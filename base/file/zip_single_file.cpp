#include "base/file/zip_single_file.h"

#include <cstring>
#include <string>

#include "base/auxiliary/little_endian.h"
#include "base/auxiliary/path_functions.h"
#include "base/auxiliary/string_functions.h"
#include "base/file/file_impl.h"
#include "base/file/find_file.h"
#include "base/file/pack_entry_reader.h"
#include "base/file/pack_format.h"

namespace VuskGameSDK4th::Base::File {

namespace {

// Opens the pack for `path` and checks its magic and stored name; on success the file is positioned after
// the stored name, and offset and size are unmasked.
bool OpenSingleFilePak(const char* path, CFileWin32* pack, PackEntryLocation* entry) {
  std::string packPath, lowerName;
  SingleFilePakName(path, &packPath, &lowerName);
  CFindFile find;
  if (!find.Find(packPath.c_str()) || !OpenDataFile(*pack, packPath, "CZipSingleFile::_Load()")) return false;
  uint8_t header[kPackHeaderSize];
  if (!pack->Read(header, sizeof(header)) || std::memcmp(header, kSingleFilePackMagic, kPackMagicSize) != 0)
    return false;
  const uint32_t nameLength = Auxiliary::ReadLE32(header + kPackMagicSize);
  if (nameLength == 0 || nameLength > kMaxSingleFileName) return false;
  uint8_t rest[kMaxSingleFileName + 8];
  if (!pack->Read(rest, nameLength + 8)) return false;
  const std::string_view stored(reinterpret_cast<const char*>(rest), nameLength);
  if (Auxiliary::StringToLower(std::string(stored)) != lowerName) return false;
  const uint32_t key = PackEntryKey(stored);
  entry->offset = Auxiliary::ReadLE32(rest + nameLength) ^ key;
  entry->size = Auxiliary::ReadLE32(rest + nameLength + 4) ^ key;
  return true;
}

}  // namespace

void SingleFilePakName(const char* path, std::string* packPath, std::string* lowerFileName) {
  const std::string full = Auxiliary::GetFullPath(path);
  std::string folder, fileName, baseName, extension;
  Auxiliary::SplitDirectory(full, folder, fileName);
  Auxiliary::SplitFileName(full, baseName, extension);
  *lowerFileName = Auxiliary::StringToLower(fileName);
  *packPath = Auxiliary::CollapseBackslashes(folder + "\\" + baseName + SingleFilePackSuffix(extension) + ".pak");
}

bool SingleFilePakExists(const char* path) {
  CFileWin32 pack;
  PackEntryLocation entry;
  return OpenSingleFilePak(path, &pack, &entry);
}

CZipSingleFile::~CZipSingleFile() { _Release(); }

void CZipSingleFile::_Release() { m_Zip.ReleaseUncompressedData(); }

int CZipSingleFile::_Load(const char* fullPath) {
  CFileWin32 pack;
  PackEntryLocation entry;
  if (!OpenSingleFilePak(fullPath, &pack, &entry)) return 0;
  if (!ReadPackEntry(pack, entry, m_Zip, "CZipSingleFile", fullPath)) {
    Close();
    return 0;
  }
  _SetData(m_Zip.GetUncompressedData(), m_Zip.GetUncompressedSize());
  return 1;
}

}  // namespace VuskGameSDK4th::Base::File
