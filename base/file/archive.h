#pragma once
// The in-memory byte archive through which every persisted record is written and read with the same code.
// Integers are little-endian, floating-point values IEEE 754, and every width is the one the 32-bit Windows
// program stored: `long` and `unsigned long` take 4 bytes, `long double` 8 (as a double).

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/win_file.h"

namespace VuskGameSDK4th::Base::File {

class IArchive;

/// A persisted record: hands each field to the archive in a fixed order.
class ISerialize {
 public:
  virtual void Serialize(IArchive& archive) = 0;
  virtual ~ISerialize() = default;
};

class IArchive {
 public:
  /// Empties the bytes; read position 0; storing.
  virtual void Clear() = 0;
  /// Replaces the bytes by a saved archive file's contents; false (and empty) when it does not load.
  virtual bool Load(const char* path) = 0;
  /// Writes the bytes as one compressed buffer. The old file is replaced only once the new one is
  /// completely written; false when it cannot be.
  virtual bool Save(const char* path) = 0;
  /// Storing puts the read position at the end of the bytes, loading at 0.
  virtual void SetStoring(bool storing) = 0;
  virtual bool IsStoring() = 0;
  virtual bool IsLoading() = 0;
  /// A u32 byte length, then the bytes; loading keeps the part before the first zero byte.
  virtual void Serialize(std::string& value) = 0;
  // The sixteen fixed-width transfers, in this order, with the widths noted.
  virtual void Serialize(unsigned __int128& value) = 0;  // 16
  virtual void Serialize(long long& value) = 0;          // 8
  virtual void Serialize(unsigned long long& value) = 0; // 8
  virtual void Serialize(long double& value) = 0;        // 8 (an IEEE double)
  virtual void Serialize(FILETIME& value) = 0;           // 8 (low, then high part)
  virtual void Serialize(bool& value) = 0;               // 1 (0 or 1)
  virtual void Serialize(unsigned int& value) = 0;       // 4; element counts
  virtual void Serialize(char& value) = 0;               // 1
  virtual void Serialize(short& value) = 0;              // 2
  virtual void Serialize(int& value) = 0;                // 4
  virtual void Serialize(double& value) = 0;             // 8
  virtual void Serialize(float& value) = 0;              // 4
  virtual void Serialize(long& value) = 0;               // 4, as on Windows
  virtual void Serialize(unsigned long& value) = 0;      // 4, as on Windows
  virtual void Serialize(unsigned short& value) = 0;     // 2
  virtual void Serialize(unsigned char& value) = 0;      // 1
  /// The record's own Serialize.
  virtual void Serialize(ISerialize& record) = 0;
  /// A nested archive: its byte count (u32), then its bytes.
  virtual void Serialize(IArchive& inner) = 0;
  /// Storing appends the bytes; loading fills them, or zeros without moving when fewer remain.
  virtual void SerializeBytes(void* buffer, uint32_t length) = 0;
  /// Clear, the other archive's bytes, its mode, then its read position.
  virtual void CopyFrom(IArchive& other) = 0;
  virtual std::vector<uint8_t>& GetBuffer() = 0;
  virtual uint32_t GetPos() = 0;
  virtual ~IArchive() = default;
};

class CArchive : public IArchive {
 public:
  explicit CArchive(bool storing = true);
  ~CArchive() override = default;

  void Clear() override;
  bool Load(const char* path) override;
  bool Save(const char* path) override;
  /// As Save; `beforeReplace` runs once the new file is on the disk, just before it takes the old one's
  /// place (platform::ReplaceFileDurably).
  bool Save(const char* path, const std::function<void()>& beforeReplace);
  void SetStoring(bool storing) override;
  bool IsStoring() override { return m_Storing; }
  bool IsLoading() override { return !m_Storing; }
  void Serialize(std::string& value) override;
  void Serialize(unsigned __int128& value) override;
  void Serialize(long long& value) override;
  void Serialize(unsigned long long& value) override;
  void Serialize(long double& value) override;
  void Serialize(FILETIME& value) override;
  void Serialize(bool& value) override;
  void Serialize(unsigned int& value) override;
  void Serialize(char& value) override;
  void Serialize(short& value) override;
  void Serialize(int& value) override;
  void Serialize(double& value) override;
  void Serialize(float& value) override;
  void Serialize(long& value) override;
  void Serialize(unsigned long& value) override;
  void Serialize(unsigned short& value) override;
  void Serialize(unsigned char& value) override;
  void Serialize(ISerialize& record) override;
  void Serialize(IArchive& inner) override;
  void SerializeBytes(void* buffer, uint32_t length) override;
  void CopyFrom(IArchive& other) override;
  std::vector<uint8_t>& GetBuffer() override { return m_Bytes; }
  uint32_t GetPos() override { return m_Pos; }

  /// The largest archive file Load accepts (whole file and inflated bytes alike).
  static constexpr uint32_t kMaxFileSize = 256u * 1024 * 1024;

 protected:
  /// Loading: the next `length` bytes, the read position moved past them; null, the position left where it
  /// is, when fewer remain.
  const uint8_t* _Take(uint32_t length) {
    if (_Remaining() < length) return nullptr;
    const uint8_t* at = m_Bytes.data() + m_Pos;
    m_Pos += length;
    return at;
  }

 private:
  // Bytes left after the read position.
  uint32_t _Remaining() const {
    return m_Pos < m_Bytes.size() ? static_cast<uint32_t>(m_Bytes.size() - m_Pos) : 0;
  }

  bool m_Storing = true;
  std::vector<uint8_t> m_Bytes;
  uint32_t m_Pos = 0;
};

}  // namespace VuskGameSDK4th::Base::File
