#pragma once
// How the audio decoders reach a file's bytes. The decoders only read, seek and ask for the size; where
// the bytes come from (a loose file, a pack entry, memory in a test) is decided by the opener.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace VuskGameSDK4th::Base::Sound {

class ISoundFile {
 public:
  /// Whole elements read (a trailing partial element is copied too, as the file layer does).
  virtual uint32_t Read(void* buffer, uint32_t size, uint32_t count) = 0;
  /// origin 0 begin, 1 current, 2 end; false leaves the position.
  virtual bool Seek(int32_t offset, int origin) = 0;
  virtual uint32_t Tell() = 0;
  virtual uint32_t GetSize() = 0;
  virtual void Close() = 0;
  virtual bool IsOpen() = 0;
  virtual ~ISoundFile() = default;
};

/// Opens `name` (an engine path) for reading; null when it cannot be found or read.
std::unique_ptr<ISoundFile> OpenSoundFile(const char* name);
/// The reason a decoder gives when OpenSoundFile found nothing. The file layer takes a name outside the game
/// folder, or one that is no regular file, for a name that is nowhere, and so does this.
extern const char kNoSoundFile[];

/// Replaces the opener (tests and fuzzers feed memory); an empty function restores the file layer.
void SetSoundFileOpener(std::function<std::unique_ptr<ISoundFile>(const char* name)> opener);

/// A file held in memory.
class CMemorySoundFile : public ISoundFile {
 public:
  CMemorySoundFile(const uint8_t* data, size_t size) : m_Data(data, data + size) {}
  uint32_t Read(void* buffer, uint32_t size, uint32_t count) override;
  bool Seek(int32_t offset, int origin) override;
  uint32_t Tell() override { return m_Position; }
  uint32_t GetSize() override { return static_cast<uint32_t>(m_Data.size()); }
  void Close() override { m_Open = false; }
  bool IsOpen() override { return m_Open; }

 private:
  std::vector<uint8_t> m_Data;
  uint32_t m_Position = 0;
  bool m_Open = true;
};

}  // namespace VuskGameSDK4th::Base::Sound
