#include "base/file/normal_file.h"

#include "base/file/file_impl.h"

namespace VuskGameSDK4th::Base::File {

bool CNormalFile::Create(const char* path, bool truncate) { return m_File.Create(path, truncate); }

int CNormalFile::Load(const char* path) { return path != nullptr && OpenDataFile(m_File, path) ? 1 : 0; }

void CNormalFile::Close() { m_File.Close(); }

uint32_t CNormalFile::Read(void* buffer, uint32_t size, uint32_t count) {
  if (size == 0 || count == 0 || !m_File.IsOpen()) return 0;
  const uint64_t total = static_cast<uint64_t>(size) * count;
  if (total > UINT32_MAX) return 0;
  if (m_File.Read(buffer, static_cast<uint32_t>(total))) return count;
  const uint32_t fileSize = m_File.GetSize(), position = m_File.Tell();
  if (fileSize == 0xFFFFFFFFu || position >= fileSize) return 0;
  const uint32_t remaining = fileSize - position;
  if (remaining >= total || !m_File.Read(buffer, remaining)) return 0;
  return remaining / size;
}

uint32_t CNormalFile::Write(const void* buffer, uint32_t size, uint32_t count) {
  if (size == 0 || count == 0) return 0;
  const uint64_t total = static_cast<uint64_t>(size) * count;
  if (total > UINT32_MAX) return 0;
  return m_File.Write(buffer, static_cast<uint32_t>(total)) ? count : 0;
}

uint32_t CNormalFile::GetSize() { return m_File.GetSize(); }

bool CNormalFile::Seek(int32_t offset, int origin) {
  switch (origin) {
    case 0: return m_File.Seek(offset, FILE_BEGIN);
    case 1: return m_File.Seek(offset, FILE_CURRENT);
    case 2: return m_File.Seek(offset, FILE_END);
    default: return false;
  }
}

uint32_t CNormalFile::Tell() { return m_File.Tell(); }
void CNormalFile::Rewind() { m_File.Seek(0, FILE_BEGIN); }
bool CNormalFile::IsOpen() { return m_File.IsOpen(); }
bool CNormalFile::Flush() { return m_File.Flush(); }

}  // namespace VuskGameSDK4th::Base::File
