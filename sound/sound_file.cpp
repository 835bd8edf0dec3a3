#include "sound/sound_file.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

namespace VuskGameSDK4th::Base::Sound {
namespace {

// A loose file through the C library. Engine paths use '\'.
class CLooseSoundFile : public ISoundFile {
 public:
  explicit CLooseSoundFile(std::FILE* file) : m_File(file) {
    std::fseek(m_File, 0, SEEK_END);
    long size = std::ftell(m_File);
    m_Size = size > 0 && size < 0x7FFFFFFF ? static_cast<uint32_t>(size) : 0;
    std::fseek(m_File, 0, SEEK_SET);
  }
  ~CLooseSoundFile() override { Close(); }
  uint32_t Read(void* buffer, uint32_t size, uint32_t count) override {
    if (!m_File || size == 0) return 0;
    size_t bytes = std::fread(buffer, 1, static_cast<size_t>(size) * count, m_File);
    return static_cast<uint32_t>((bytes + size - 1) / size);
  }
  bool Seek(int32_t offset, int origin) override {
    if (!m_File) return false;
    int64_t base = origin == 0 ? 0 : origin == 1 ? static_cast<int64_t>(Tell()) : origin == 2 ? m_Size : -1;
    if (base < 0 || base + offset < 0) return false;
    return std::fseek(m_File, static_cast<long>(base + offset), SEEK_SET) == 0;
  }
  uint32_t Tell() override { return m_File ? static_cast<uint32_t>(std::ftell(m_File)) : 0; }
  uint32_t GetSize() override { return m_Size; }
  void Close() override {
    if (m_File) std::fclose(m_File);
    m_File = nullptr;
  }
  bool IsOpen() override { return m_File != nullptr; }

 private:
  std::FILE* m_File;
  uint32_t m_Size = 0;
};

std::mutex g_OpenerLock;
std::function<std::unique_ptr<ISoundFile>(const char*)> g_Opener;

std::unique_ptr<ISoundFile> OpenLoose(const char* name) {
  std::string path(name);
  for (char& c : path)
    if (c == '\\') c = '/';
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return nullptr;
  return std::make_unique<CLooseSoundFile>(file);
}

}  // namespace

std::unique_ptr<ISoundFile> OpenSoundFile(const char* name) {
  if (!name || !*name) return nullptr;
  std::function<std::unique_ptr<ISoundFile>(const char*)> opener;
  {
    std::lock_guard<std::mutex> lock(g_OpenerLock);
    opener = g_Opener;
  }
  return opener ? opener(name) : OpenLoose(name);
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
  return (bytes + size - 1) / size;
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
