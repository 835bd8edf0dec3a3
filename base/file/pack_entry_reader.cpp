#include "base/file/pack_entry_reader.h"

#include "base/allocator/allocator_manager.h"
#include "base/auxiliary/debug_print.h"
#include "base/auxiliary/path_functions.h"

namespace VuskGameSDK4th::Base::File {

using Auxiliary::DebugPrint;

bool ReadPackEntry(CFileWin32& pack, const PackEntryLocation& entry, CZip& zip, const char* owner,
                   const char* fullPath) {
  const auto shown = [fullPath] { return Auxiliary::PathForPeople(fullPath != nullptr ? fullPath : ""); };
  const uint32_t packSize = pack.GetSize();
  if (packSize == 0xFFFFFFFFu || entry.size < 4 || static_cast<uint64_t>(entry.offset) + entry.size > packSize ||
      !pack.SetPosition(entry.offset)) {
    DebugPrint("%s::_Load() パックの中のデータの位置が不正です[%s]", owner, shown().c_str());
    return false;
  }
  auto* buffer = static_cast<uint8_t*>(Allocator::AllocatorAlloc(static_cast<size_t>(entry.size) + 8));
  if (buffer == nullptr) {
    DebugPrint("%s::_Load() メモリ割り当てに失敗！[%s][src_size:%dbyte]", owner, shown().c_str(),
               static_cast<int>(entry.size));
    return false;
  }
  const bool ok = pack.Read(buffer, entry.size) && zip.SetUncompressSource(buffer, entry.size) && zip.Uncompress();
  Allocator::AllocatorFree(buffer);
  if (!ok) DebugPrint("%s::_Load() パックの中のデータを展開できません[%s]", owner, shown().c_str());
  return ok;
}

}  // namespace VuskGameSDK4th::Base::File
