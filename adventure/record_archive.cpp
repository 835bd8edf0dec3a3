#include "adventure/record_archive.h"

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
  uint32_t length = 0;
  Serialize(length);
  if (length > RemainingBytes(*this)) {
    m_Damaged = true;
    value.clear();
    return;
  }
  std::string bytes(length, '\0');
  SerializeBytes(bytes.data(), length);
  // As every archive string: the text ends at the first zero byte.
  const size_t zero = bytes.find('\0');
  if (zero != std::string::npos) bytes.resize(zero);
  value = std::move(bytes);
}

bool CRecordArchive::LoadFile(const char* path) {
  m_Damaged = false;
  const bool loaded = Load(path);
  SetStoring(false);
  return loaded;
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

}  // namespace VuskGameSDK4th::GameLibrary
