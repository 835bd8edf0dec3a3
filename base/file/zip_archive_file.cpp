#include "base/file/zip_archive_file.h"

#include <cstring>
#include <mutex>
#include <set>
#include <string>

#include "base/allocator/allocator_manager.h"
#include "base/auxiliary/debug_print.h"
#include "base/auxiliary/little_endian.h"
#include "base/auxiliary/path_functions.h"
#include "base/file/file_impl.h"
#include "base/auxiliary/string_functions.h"
#include "base/file/pack_entry_reader.h"
#include "base/file/pack_format.h"

namespace VuskGameSDK4th::Base::File {

using Auxiliary::DebugPrint;

namespace {

// True the first time a pack is named here.
bool FirstTimeFor(const std::string& packPath) {
  static std::mutex mutex;
  static std::set<std::string>* told = new std::set<std::string>;  // never destroyed: files open during exit
  std::lock_guard<std::mutex> lock(mutex);
  return told->insert(packPath).second;
}

}  // namespace

CZipArchiveFile::~CZipArchiveFile() { _Release(); }

void CZipArchiveFile::_Release() { m_Zip.ReleaseUncompressedData(); }

int CZipArchiveFile::_Load(const char* fullPath) {
  std::string packPath, inner;
  if (!FindArchivePak(fullPath, &packPath, &inner)) return 0;
  CFileWin32 pack;
  if (!OpenDataFile(pack, packPath, "CZipArchiveFile::_Load()")) return 0;
  const std::string name =
      Auxiliary::StringToLower(Auxiliary::CollapseBackslashes(Auxiliary::SlashToBackslash(inner)));
  const std::string altName = Auxiliary::BackslashToSlash(name);

  uint8_t header[kPackHeaderSize];
  if (!pack.Read(header, sizeof(header)) || std::memcmp(header, kDirectoryPackMagic, kPackMagicSize) != 0) return 0;
  const uint32_t directorySize = Auxiliary::ReadLE32(header + kPackMagicSize);
  const uint32_t packSize = pack.GetSize();
  if (directorySize < 4 || directorySize > kMaxPackDirectorySize || directorySize > packSize - kPackHeaderSize) {
    DebugPrint("CZipArchiveFile::_Load() パックの目録の大きさが不正です[%s]", Auxiliary::PathForPeople(packPath).c_str());
    return 0;
  }
  auto* directory = static_cast<uint8_t*>(Allocator::AllocatorAlloc(directorySize));
  if (directory == nullptr) return 0;
  if (!pack.Read(directory, directorySize)) {
    Allocator::AllocatorFree(directory);
    return 0;
  }
  PackEntryLocation entry;
  PackDirectoryResult found = FindDirectoryPackEntry(directory, directorySize, name, altName, &entry);
  // A pack that does not hold the name but holds an entry climbing out of its folder was most likely meant
  // to give it: the pack and the entry are named, once a pack, so the missing file has its reason.
  if (found == PackDirectoryResult::Missing) {
    const std::string leaving = FirstEntryLeavingThePack(directory, directorySize);
    if (!leaving.empty() && FirstTimeFor(packPath))
      DebugPrint("CZipArchiveFile::_Load() パック %s の項目 %s はパックのフォルダの外を指すため使いません",
                 Auxiliary::PathForPeople(packPath).c_str(), leaving.c_str());
  }
  Allocator::AllocatorFree(directory);
  if (found == PackDirectoryResult::Damaged) {
    DebugPrint("CZipArchiveFile::_Load() パックの目録が壊れています[%s]", Auxiliary::PathForPeople(packPath).c_str());
    return -1;
  }
  if (found == PackDirectoryResult::Missing) return -1;

  if (!ReadPackEntry(pack, entry, m_Zip, "CZipArchiveFile", fullPath)) {
    Close();
    return -1;
  }
  _SetData(m_Zip.GetUncompressedData(), m_Zip.GetUncompressedSize());
  return 1;
}

}  // namespace VuskGameSDK4th::Base::File
