#include "adventure/record_archive.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/auxiliary/debug_print.h"
#include "base/auxiliary/little_endian.h"
#include "base/auxiliary/path_functions.h"
#include "platform/win_file.h"

namespace VuskGameSDK4th::GameLibrary {

uint32_t RemainingBytes(Base::File::IArchive& archive) {
  const size_t size = archive.GetBuffer().size();
  const uint32_t pos = archive.GetPos();
  return pos < size ? static_cast<uint32_t>(size - pos) : 0;
}

void CRecordArchive::SerializeBytes(void* buffer, uint32_t length) {
  if (IsLoading() && RemainingBytes(*this) < length) m_Damaged = true;
  CArchive::SerializeBytes(buffer, length);
}

void CRecordArchive::Serialize(std::string& value) {
  if (IsStoring()) {
    CArchive::Serialize(value);
    return;
  }
  LoadStrings(&value, 1);
}

void CRecordArchive::LoadInts(int* values, size_t count) {
  const size_t whole = std::min<size_t>(count, RemainingBytes(*this) / 4);
  if (whole > 0) {
    const uint8_t* at = _Take(static_cast<uint32_t>(whole * 4));
    for (size_t i = 0; i < whole; ++i) values[i] = Base::Auxiliary::ReadLE32Signed(at + i * 4);
  }
  if (whole < count) {
    // As a short read of one field: the bytes that are left stay unread.
    values[whole] = 0;
    m_Damaged = true;
  }
}

void CRecordArchive::LoadStrings(std::string* values, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* head = _Take(4);
    const uint32_t length = head != nullptr ? Base::Auxiliary::ReadLE32(head) : 0;
    const uint8_t* at = _Take(length);
    if (head == nullptr || at == nullptr) {
      values[i].clear();
      m_Damaged = true;
      return;
    }
    // As every archive string: the text ends at the first zero byte.
    const void* zero = std::memchr(at, 0, length);
    values[i].assign(reinterpret_cast<const char*>(at),
                     zero != nullptr ? static_cast<size_t>(static_cast<const uint8_t*>(zero) - at) : length);
  }
}

bool CRecordArchive::LoadFile(const char* path) {
  m_Damaged = false;
  const bool loaded = Load(path);
  SetStoring(false);
  return loaded;
}

void SerializeInts(Base::File::IArchive& archive, int* values, size_t count) {
  if (archive.IsStoring()) {
    std::vector<uint8_t> block(count * 4);
    for (size_t i = 0; i < count; ++i) Base::Auxiliary::WriteLE32(block.data() + i * 4, static_cast<uint32_t>(values[i]));
    if (!block.empty()) archive.SerializeBytes(block.data(), static_cast<uint32_t>(block.size()));
  } else if (auto* record = dynamic_cast<CRecordArchive*>(&archive)) {
    if (!record->IsDamaged()) record->LoadInts(values, count);
  } else {
    for (size_t i = 0; i < count; ++i) archive.Serialize(values[i]);
  }
}

void SerializeStrings(Base::File::IArchive& archive, std::string* values, size_t count) {
  if (archive.IsStoring()) {
    size_t total = 0;
    for (size_t i = 0; i < count; ++i) total += 4 + values[i].size();
    std::vector<uint8_t> block;
    block.reserve(total);
    for (size_t i = 0; i < count; ++i) {
      Base::Auxiliary::AppendLE32(block, static_cast<uint32_t>(values[i].size()));
      block.insert(block.end(), values[i].begin(), values[i].end());
    }
    if (!block.empty()) archive.SerializeBytes(block.data(), static_cast<uint32_t>(block.size()));
  } else if (auto* record = dynamic_cast<CRecordArchive*>(&archive)) {
    if (!record->IsDamaged()) record->LoadStrings(values, count);
  } else {
    for (size_t i = 0; i < count; ++i) archive.Serialize(values[i]);
  }
}

bool IsArchiveDamaged(Base::File::IArchive& archive) {
  auto* record = dynamic_cast<CRecordArchive*>(&archive);
  return record != nullptr && record->IsDamaged();
}

namespace {

bool CountFits(Base::File::IArchive& archive, int64_t count, uint32_t minEntryBytes) {
  if (count < 0) return false;
  const uint64_t need = static_cast<uint64_t>(count) * (minEntryBytes == 0 ? 1 : minEntryBytes);
  return need <= RemainingBytes(archive);
}

void MarkDamaged(Base::File::IArchive& archive) {
  if (auto* record = dynamic_cast<CRecordArchive*>(&archive)) record->MarkDamaged();
}

}  // namespace

void SerializeCount(Base::File::IArchive& archive, int& count, uint32_t minEntryBytes) {
  archive.Serialize(count);
  if (archive.IsLoading() && !CountFits(archive, count, minEntryBytes)) {
    MarkDamaged(archive);
    count = 0;
  }
}

void SerializeCount(Base::File::IArchive& archive, uint32_t& count, uint32_t minEntryBytes) {
  archive.Serialize(count);
  if (archive.IsLoading() && !CountFits(archive, count, minEntryBytes)) {
    MarkDamaged(archive);
    count = 0;
  }
}

void KeepUnreadableFileAside(const std::string& path, const char* owner) {
  for (int n = 1; n <= 100; ++n) {
    const std::string aside = path + ".damaged" + (n > 1 ? std::to_string(n) : std::string());
    if (MoveFileExA(path.c_str(), aside.c_str(), MOVEFILE_WRITE_THROUGH)) {
      Base::Auxiliary::DebugPrint("%s 読み込めないファイルを %s に移しました[%s]", owner,
                                  Base::Auxiliary::PathForPeople(aside).c_str(),
                                  Base::Auxiliary::PathForPeople(path).c_str());
      return;
    }
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return;
    if (error != ERROR_ALREADY_EXISTS) break;
  }
  Base::Auxiliary::DebugPrint("%s 読み込めないファイルを移せませんでした[%s]", owner,
                              Base::Auxiliary::PathForPeople(path).c_str());
}

}  // namespace VuskGameSDK4th::GameLibrary
