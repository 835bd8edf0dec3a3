#include "sound/sound_file.h"

#include <cstring>
#include <mutex>
#include <string>

#include "base/file/file.h"

namespace VuskGameSDK4th::Base::Sound {
namespace {

// A file of the engine's file layer: loose, or an entry of a pack.
class CEngineSoundFile : public ISoundFile {
 public:
  uint32_t Read(void* buffer, uint32_t size, uint32_t count) override { return m_File.Read(buffer, size, count); }
  bool Seek(int32_t offset, int origin) override { return m_File.Seek(offset, origin); }
  uint32_t Tell() override { return m_File.Tell(); }
  uint32_t GetSize() override { return m_File.GetSize(); }
  void Close() override { m_File.Close(); }
  bool IsOpen() override { return m_File.IsOpen(); }
  bool Load(const char* name) { return m_File.Load(name) == 1; }

 private:
  File::CFile m_File;
};

std::mutex g_OpenerLock;
std::function<std::unique_ptr<ISoundFile>(const char*)> g_Opener;

std::unique_ptr<ISoundFile> OpenEngineFile(const char* name) {
  auto file = std::make_unique<CEngineSoundFile>();
  if (!file->Load(name)) return nullptr;
  return file;
}

}  // namespace

const char kNoSoundFile[] = "ファイルが見つかりません";

std::unique_ptr<ISoundFile> OpenSoundFile(const char* name) {
  if (!name || !*name) return nullptr;
  std::function<std::unique_ptr<ISoundFile>(const char*)> opener;
  {
    std::lock_guard<std::mutex> lock(g_OpenerLock);
    opener = g_Opener;
  }
  return opener ? opener(name) : OpenEngineFile(name);
}

void SetSoundFileOpener(std::function<std::unique_ptr<ISoundFile>(const char* name)> opener) {
  std::lock_guard<std::mutex> lock(g_OpenerLock);
  g_Opener = std::move(opener);
}

uint32_t CMemorySoundFile::Read(void* buffer, uint32_t size, uint32_t count) {
  if (!m_Open || size == 0 || !buffer) return 0;
  uint64_t want = static_cast<uint64_t>(size) * count;
  uint64_t left = m_Data.size() - m_Position;
  uint32_t bytes = static_cast<uint32_t>(want < left ? want : left);
  if (bytes) std::memcpy(buffer, m_Data.data() + m_Position, bytes);
  m_Position += bytes;
  // Whole elements only, as the engine's files count them; a partial one at the end is not counted.
  return bytes / size;
}

bool CMemorySoundFile::Seek(int32_t offset, int origin) {
  if (!m_Open) return false;
  int64_t base = origin == 0 ? 0 : origin == 1 ? m_Position : origin == 2 ? static_cast<int64_t>(m_Data.size()) : -1;
  if (base < 0) return false;
  int64_t target = base + offset;
  if (target < 0 || target > static_cast<int64_t>(m_Data.size())) return false;
  m_Position = static_cast<uint32_t>(target);
  return true;
}

}  // namespace VuskGameSDK4th::Base::Sound
