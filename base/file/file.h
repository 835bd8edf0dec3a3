#pragma once
// Every data file of the engine is read through CFile. A path is looked up as a loose file, then as a
// single-file pack beside it, then as an entry of the nearest directory pack up the folders (within the data
// root); the caller never learns where the bytes came from. Writing goes to loose files only.

#include <cstdint>

namespace VuskGameSDK4th::Base::File {

class IFile {
 public:
  /// A loose file opened for writing: truncated (position 0) or kept (position at the end, so writes append).
  virtual bool Create(const char* path, bool truncate) = 0;
  /// 1 when open for reading, 0 when not (-1 from a pack entry: found a pack but not the entry).
  virtual int Load(const char* path) = 0;
  virtual void Close() = 0;
  /// Whole elements read; the bytes of a last partial element are copied too.
  virtual uint32_t Read(void* buffer, uint32_t size, uint32_t count) = 0;
  /// count when every byte was written, else 0.
  virtual uint32_t Write(const void* buffer, uint32_t size, uint32_t count) = 0;
  virtual uint32_t GetSize() = 0;
  /// origin 0 begin, 1 current, 2 end; any other origin fails and leaves the position.
  virtual bool Seek(int32_t offset, int origin) = 0;
  virtual uint32_t Tell() = 0;
  virtual void Rewind() = 0;
  virtual bool IsOpen() = 0;
  /// The whole file when it is held in memory (a pack entry, inflated when opened), else null. It stays
  /// valid, unchanged, until the file is closed; a reader may use it in place of a copy.
  virtual const uint8_t* GetMemory() { return nullptr; }
  virtual ~IFile() = default;
};

class CFileImpl;

class CFile : public IFile {
 public:
  CFile() = default;
  ~CFile() override;
  CFile(const CFile&) = delete;
  CFile& operator=(const CFile&) = delete;

  bool Create(const char* path, bool truncate) override;
  int Load(const char* path) override;
  void Close() override;
  uint32_t Read(void* buffer, uint32_t size, uint32_t count) override;
  uint32_t Write(const void* buffer, uint32_t size, uint32_t count) override;
  uint32_t GetSize() override;
  bool Seek(int32_t offset, int origin) override;
  uint32_t Tell() override;
  void Rewind() override;
  bool IsOpen() override;
  const uint8_t* GetMemory() override;

 private:
  CFileImpl* m_Impl = nullptr;
  // Would hand the implementation back to the file pool on Close; nothing sets it.
  bool m_Pooled = false;
};

}  // namespace VuskGameSDK4th::Base::File
