#pragma once
// Loading the adventure engine's records (settings, read record, saved games) from files that may be
// damaged: a plain CArchive reads zeros past the end and skips a string longer than what is left, which is
// harmless for one field but lets a damaged count ask for billions of entries. This archive remembers any
// such short read, and the records check every count against the bytes left before they make entries.

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/file/archive.h"

namespace VuskGameSDK4th::GameLibrary {

class CRecordArchive : public Base::File::CArchive {
 public:
  explicit CRecordArchive(bool storing = true) : CArchive(storing) {}

  using CArchive::Serialize;
  void Serialize(std::string& value) override;
  void SerializeBytes(void* buffer, uint32_t length) override;

  /// True once a load ran past the end or a count could not fit.
  bool IsDamaged() const { return m_Damaged; }
  void MarkDamaged() { m_Damaged = true; }
  /// Loads the file and clears the damage mark; false when the file does not load.
  bool LoadFile(const char* path);

  /// Loading: `count` fields of one kind read at once, exactly as as many Serialize calls in a loop that stops
  /// at the first damage would read them, without a call per field (a save holds tens of thousands). The
  /// field that runs past the end reads as 0 or "", marks the archive damaged, and the ones after it are
  /// left as they are.
  void LoadInts(int* values, size_t count);
  void LoadStrings(std::string* values, size_t count);

 private:
  bool m_Damaged = false;
};

/// Bytes after the read position of any archive.
uint32_t RemainingBytes(Base::File::IArchive& archive);

/// Transfers an element count. Loading: a count that is negative or larger than the entries of at least
/// `minEntryBytes` each that the bytes left can hold marks a CRecordArchive damaged and comes back as 0,
/// so no caller ever builds entries a file cannot contain.
void SerializeCount(Base::File::IArchive& archive, int& count, uint32_t minEntryBytes);
void SerializeCount(Base::File::IArchive& archive, uint32_t& count, uint32_t minEntryBytes);

/// A store of `count` ints or strings through any archive, as that many Serialize calls in a loop that stops
/// at the first damage: loading from a CRecordArchive reads it in one pass (LoadInts, LoadStrings), and
/// storing appends it as one block of the same bytes. The stores of the settings and of a save are tens of
/// thousands of fields each.
void SerializeInts(Base::File::IArchive& archive, int* values, size_t count);
void SerializeStrings(Base::File::IArchive& archive, std::string* values, size_t count);

/// Moves a record file that is there but does not load out of the way, under a name of its own beside it
/// ("<path>.damaged", then ".damaged2" ...; never over an earlier one), so that the next write of the record
/// does not destroy what the player may still want back; the log names both, after `owner`. A missing file
/// (nothing to keep) is no news; a file that cannot be moved is logged and left where it is.
void KeepUnreadableFileAside(const std::string& path, const char* owner);

/// True when the archive is a CRecordArchive that saw damage.
bool IsArchiveDamaged(Base::File::IArchive& archive);

/// Asks one archive for damage cheaply, for loops over many fields that stop at the first damage.
class DamageWatch {
 public:
  explicit DamageWatch(Base::File::IArchive& archive) : m_Record(dynamic_cast<CRecordArchive*>(&archive)) {}
  bool operator()() const { return m_Record != nullptr && m_Record->IsDamaged(); }

 private:
  const CRecordArchive* m_Record;
};

}  // namespace VuskGameSDK4th::GameLibrary
