#pragma once

#include "base/file/file.h"

namespace VuskGameSDK4th::Base::File {

/// A pack entry inflated whole into memory on open; reads and seeks then only copy from memory. Read-only.
class CCompressFileBase : public IFile {
 public:
  ~CCompressFileBase() override = default;

  /// Refused: packs are read-only.
  bool Create(const char* path, bool truncate) override;
  /// Close, _Load, Rewind; the result is _Load's.
  int Load(const char* path) override;
  void Close() override;
  uint32_t Read(void* buffer, uint32_t size, uint32_t count) override;
  /// Refused: packs are read-only.
  uint32_t Write(const void* buffer, uint32_t size, uint32_t count) override;
  uint32_t GetSize() override { return m_Size; }
  /// A position past the end is kept (a later Read copies nothing); one before the start fails.
  bool Seek(int32_t offset, int origin) override;
  uint32_t Tell() override { return m_Position; }
  void Rewind() override;
  bool IsOpen() override { return m_Data != nullptr; }
  const uint8_t* GetMemory() override { return m_Data; }

  /// 1 loaded, 0 no pack of this kind, -1 a pack found but the entry is missing or unreadable.
  virtual int _Load(const char* fullPath) = 0;
  /// Frees the inflated data.
  virtual void _Release() = 0;

 protected:
  /// Takes the inflated data (kept by the derived class, freed in _Release).
  void _SetData(uint8_t* data, uint32_t size);

 private:
  uint8_t* m_Data = nullptr;
  uint32_t m_Size = 0;
  uint8_t* m_Cursor = nullptr;
  uint32_t m_Position = 0;
};

}  // namespace VuskGameSDK4th::Base::File
