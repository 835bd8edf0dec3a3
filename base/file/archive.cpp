#include "base/file/archive.h"

#include <cstring>

#include "base/auxiliary/little_endian.h"
#include "base/auxiliary/path_functions.h"
#include "base/file/file_win32.h"
#include "base/file/zip.h"
#include "platform/durable_file.h"

namespace VuskGameSDK4th::Base::File {

namespace {

// Integers travel as little-endian bytes of a fixed width, whatever the width of the type here.
template <class T>
void TransferInteger(CArchive& archive, T& value, uint32_t width) {
  uint8_t bytes[16] = {};
  if (archive.IsStoring()) {
    Auxiliary::WriteLEBytes(bytes, static_cast<unsigned __int128>(value), width);
    archive.SerializeBytes(bytes, width);
  } else {
    archive.SerializeBytes(bytes, width);
    unsigned __int128 v = Auxiliary::ReadLEBytes<unsigned __int128>(bytes, width);
    // Narrower than the type: sign-extend signed types, as the 32-bit program's value would read.
    if (width < sizeof(T) && static_cast<T>(-1) < static_cast<T>(0) && (bytes[width - 1] & 0x80) != 0)
      v |= ~static_cast<unsigned __int128>(0) << (8 * width);
    value = static_cast<T>(v);
  }
}

template <class F, class Bits>
void TransferFloat(CArchive& archive, F& value) {
  static_assert(sizeof(F) == sizeof(Bits));
  Bits bits;
  std::memcpy(&bits, &value, sizeof(bits));
  TransferInteger(archive, bits, sizeof(bits));
  if (archive.IsLoading()) std::memcpy(&value, &bits, sizeof(bits));
}

}  // namespace

CArchive::CArchive(bool storing) {
  Clear();
  SetStoring(storing);
}

void CArchive::Clear() {
  m_Bytes.clear();
  m_Pos = 0;
  m_Storing = true;
}

void CArchive::SetStoring(bool storing) {
  m_Storing = storing;
  m_Pos = storing ? static_cast<uint32_t>(m_Bytes.size()) : 0;
}

void CArchive::SerializeBytes(void* buffer, uint32_t length) {
  if (length == 0) return;
  if (m_Storing) {
    const auto* p = static_cast<const uint8_t*>(buffer);
    m_Bytes.insert(m_Bytes.end(), p, p + length);
    m_Pos = static_cast<uint32_t>(m_Bytes.size());
    return;
  }
  if (_Remaining() < length) {
    std::memset(buffer, 0, length);
    return;
  }
  std::memcpy(buffer, m_Bytes.data() + m_Pos, length);
  m_Pos += length;
}

void CArchive::Serialize(std::string& value) {
  if (m_Storing) {
    uint32_t length = static_cast<uint32_t>(value.size());
    Serialize(length);
    SerializeBytes(value.data(), length);
    return;
  }
  uint32_t length = 0;
  Serialize(length);
  // A length beyond what is left (a damaged file) reads as an exhausted field: nothing is allocated.
  if (length == 0 || length > _Remaining()) {
    value.clear();
    return;
  }
  const char* start = reinterpret_cast<const char*>(m_Bytes.data() + m_Pos);
  const void* zero = std::memchr(start, 0, length);
  value.assign(start, zero != nullptr ? static_cast<size_t>(static_cast<const char*>(zero) - start) : length);
  m_Pos += length;
}

void CArchive::Serialize(unsigned __int128& value) { TransferInteger(*this, value, 16); }
void CArchive::Serialize(long long& value) { TransferInteger(*this, value, 8); }
void CArchive::Serialize(unsigned long long& value) { TransferInteger(*this, value, 8); }
void CArchive::Serialize(long double& value) {
  double d = static_cast<double>(value);
  TransferFloat<double, uint64_t>(*this, d);
  if (IsLoading()) value = d;
}
void CArchive::Serialize(FILETIME& value) {
  TransferInteger(*this, value.dwLowDateTime, 4);
  TransferInteger(*this, value.dwHighDateTime, 4);
}
void CArchive::Serialize(bool& value) {
  uint8_t b = value ? 1 : 0;
  TransferInteger(*this, b, 1);
  if (IsLoading()) value = b != 0;
}
void CArchive::Serialize(unsigned int& value) { TransferInteger(*this, value, 4); }
void CArchive::Serialize(char& value) { TransferInteger(*this, value, 1); }
void CArchive::Serialize(short& value) { TransferInteger(*this, value, 2); }
void CArchive::Serialize(int& value) { TransferInteger(*this, value, 4); }
void CArchive::Serialize(double& value) { TransferFloat<double, uint64_t>(*this, value); }
void CArchive::Serialize(float& value) { TransferFloat<float, uint32_t>(*this, value); }
void CArchive::Serialize(long& value) { TransferInteger(*this, value, 4); }
void CArchive::Serialize(unsigned long& value) { TransferInteger(*this, value, 4); }
void CArchive::Serialize(unsigned short& value) { TransferInteger(*this, value, 2); }
void CArchive::Serialize(unsigned char& value) { TransferInteger(*this, value, 1); }

void CArchive::Serialize(ISerialize& record) { record.Serialize(*this); }

void CArchive::Serialize(IArchive& inner) {
  if (m_Storing) {
    std::vector<uint8_t>& bytes = inner.GetBuffer();
    uint32_t length = static_cast<uint32_t>(bytes.size());
    Serialize(length);
    SerializeBytes(bytes.data(), length);
    return;
  }
  const bool innerStoring = inner.IsStoring();
  inner.Clear();
  inner.SetStoring(innerStoring);
  uint32_t length = 0;
  Serialize(length);
  if (length == 0 || length > _Remaining()) return;  // damaged: nothing is allocated
  inner.GetBuffer().assign(m_Bytes.begin() + m_Pos, m_Bytes.begin() + m_Pos + length);
  m_Pos += length;
}

void CArchive::CopyFrom(IArchive& other) {
  if (&other == this) return;
  Clear();
  m_Bytes = other.GetBuffer();
  SetStoring(other.IsStoring());
  m_Pos = other.GetPos();
}

bool CArchive::Save(const char* path) { return Save(path, nullptr); }

bool CArchive::Save(const char* path, const std::function<void()>& beforeReplace) {
  if (path == nullptr || *path == '\0') return false;
  std::string folder, fileName;
  Auxiliary::SplitDirectory(path, folder, fileName);
  if (!folder.empty()) Auxiliary::CreateDirectoryTree(folder);

  // An empty archive has no compressed form and is saved as an empty file.
  CZip zip;
  if (!m_Bytes.empty()) {
    if (m_Bytes.size() > UINT32_MAX) return false;
    zip.SetCompressSource(m_Bytes.data(), static_cast<uint32_t>(m_Bytes.size()));
    if (!zip.Compress(9)) return false;
  }
  // Replaced only when the new file is complete and on the disk, so a full disk, a crash or a power loss
  // never leaves a truncated save in place of a good one.
  return platform::ReplaceFileDurably(path, zip.GetCompressedData(), zip.GetCompressedSize(), {}, beforeReplace);
}

bool CArchive::Load(const char* path) {
  const bool storing = m_Storing;
  Clear();
  auto fail = [&] {
    Clear();
    SetStoring(storing);
    return false;
  };
  if (path == nullptr || *path == '\0') return fail();
  CFileWin32 file;
  if (!file.Open(path)) return fail();
  const uint32_t size = file.GetSize();
  if (size == 0xFFFFFFFFu || size > kMaxFileSize) return fail();
  // An empty archive has no compressed form: Save writes it as an empty file, which loads as empty.
  if (size == 0) {
    SetStoring(storing);
    return true;
  }
  std::vector<uint8_t> raw(size);
  if (!file.Read(raw.data(), size)) return fail();
  // Inflated straight into the archive's bytes: a save's record is hundreds of kilobytes, and a copy of it
  // cost as much as the inflating.
  if (!CZip::UncompressTo(raw.data(), size, m_Bytes) || m_Bytes.size() > kMaxFileSize) return fail();
  SetStoring(storing);
  return true;
}

}  // namespace VuskGameSDK4th::Base::File
