#include "base/file/pack_entry_reader.h"

#include "base/allocator/allocator_manager.h"

namespace VuskGameSDK4th::Base::File {

PackEntryRead ReadPackEntry(CFileWin32& pack, uint32_t offset, uint32_t size, CZip& zip) {
  const uint32_t packSize = pack.GetSize();
  if (packSize == 0xFFFFFFFFu || size < 4 || static_cast<uint64_t>(offset) + size > packSize)
    return PackEntryRead::BadLocation;
  if (!pack.SetPosition(offset)) return PackEntryRead::BadLocation;
  auto* buffer = static_cast<uint8_t*>(Allocator::AllocatorAlloc(static_cast<size_t>(size) + 8));
  if (buffer == nullptr) return PackEntryRead::NoMemory;
  bool ok = pack.Read(buffer, size) && zip.SetUncompressSource(buffer, size) && zip.Uncompress();
  Allocator::AllocatorFree(buffer);
  return ok ? PackEntryRead::Ok : PackEntryRead::Unreadable;
}

}  // namespace VuskGameSDK4th::Base::File
