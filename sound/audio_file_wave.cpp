#include "sound/audio_file_wave.h"

#include <cstring>

#include "base/auxiliary/little_endian.h"

namespace VuskGameSDK4th::Base::Sound {
namespace {

using Auxiliary::ReadLE16;
using Auxiliary::ReadLE32;

// Lengths and positions go through whole milliseconds, as the game has always measured them.
double BytesToSeconds(uint64_t bytes, uint32_t bytesPerSecond) {
  if (bytesPerSecond == 0) return 0.0;
  uint64_t ms = bytes * 1000u / bytesPerSecond;
  return static_cast<double>(ms) / 1000.0;
}

}  // namespace

CAudioFileWAVE::~CAudioFileWAVE() { Close(); }

bool CAudioFileWAVE::Open(const char* name) {
  Close();
  m_OpenFailure.clear();
  m_File = OpenSoundFile(name);
  if (!m_File) return _Refuse(kNoSoundFile);
  uint8_t head[4];
  uint8_t format[16];
  if (m_File->Read(head, 1, 4) != 4 || std::memcmp(head, "RIFF", 4) != 0)
    return _Refuse("WAVEファイルではありません (先頭が RIFF ではありません)");
  if (!m_File->Seek(20, 0) || m_File->Read(format, 1, 16) != 16)
    return _Refuse("WAVEファイルが壊れています (フォーマットの途中でファイルが終わっています)");
  m_Format.wFormatTag = ReadLE16(format);
  m_Format.nChannels = ReadLE16(format + 2);
  m_Format.nSamplesPerSec = ReadLE32(format + 4);
  m_Format.nAvgBytesPerSec = ReadLE32(format + 8);
  m_Format.nBlockAlign = ReadLE16(format + 12);
  m_Format.wBitsPerSample = ReadLE16(format + 14);
  m_Format.cbSize = 0;
  if (const char* missing = _FindData()) return _Refuse(missing);
  return true;
}

bool CAudioFileWAVE::_Refuse(const char* why) {
  m_OpenFailure = why;
  Close();
  return false;
}

const char* CAudioFileWAVE::_FindData() {
  // The tag is looked for at 4-byte steps only: one that lies between them is not found.
  constexpr const char* kNoData =
      "WAVEファイルが壊れています (36 バイト目から 4 バイトおきに data チャンクがありません)";
  if (!m_File->Seek(36, 0)) return kNoData;
  uint8_t tag[4];
  for (;;) {
    if (m_File->Read(tag, 1, 4) != 4) return kNoData;
    if (std::memcmp(tag, "data", 4) == 0) break;
  }
  uint8_t size[4];
  if (m_File->Read(size, 1, 4) != 4)
    return "WAVEファイルが壊れています (data チャンクの大きさの途中でファイルが終わっています)";
  m_DataSize = ReadLE32(size);
  m_DataStart = m_File->Tell();
  return nullptr;
}

void CAudioFileWAVE::Close() {
  if (m_File) m_File->Close();
  m_File.reset();
  m_Format = {};
  m_DataSize = 0;
  m_DataStart = 0;
}

uint32_t CAudioFileWAVE::_Position() {
  uint32_t at = m_File->Tell();
  return at > m_DataStart ? at - m_DataStart : 0;
}

double CAudioFileWAVE::GetLength() { return m_File ? BytesToSeconds(m_DataSize, m_Format.nAvgBytesPerSec) : 0.0; }

const WAVEFORMATEX* CAudioFileWAVE::GetFormat() { return m_File ? &m_Format : nullptr; }

double CAudioFileWAVE::GetCurrentPos() {
  return m_File ? BytesToSeconds(_Position(), m_Format.nAvgBytesPerSec) : 0.0;
}

bool CAudioFileWAVE::SetCurrentPos(double seconds) {
  if (!m_File || !m_File->Seek(static_cast<int32_t>(m_DataStart), 0)) return false;
  if (!(seconds > 0.0)) return true;  // also refuses NaN
  if (seconds > 4.0e6) seconds = 4.0e6;
  uint64_t ms = static_cast<uint64_t>(static_cast<int64_t>(seconds * 1000.0));
  uint64_t bytes = static_cast<uint64_t>(m_Format.nAvgBytesPerSec) * ms / 1000u;
  if (m_Format.nBlockAlign > 1) bytes -= bytes % m_Format.nBlockAlign;
  if (bytes > 0x7FFFFFFFu - m_DataStart) return false;
  return m_File->Seek(static_cast<int32_t>(bytes), 1);
}

uint32_t CAudioFileWAVE::Read(void* buffer, uint32_t bytes, bool loop, bool& end) {
  end = false;
  if (!m_File || !buffer || bytes == 0) return 0;
  uint8_t* out = static_cast<uint8_t*>(buffer);
  uint32_t got = 0;
  while (got < bytes) {
    const uint32_t position = _Position();
    const uint32_t left = position < m_DataSize ? m_DataSize - position : 0;
    const uint32_t rest = bytes - got;
    const uint32_t want = left < rest ? left : rest;
    const uint32_t read = want ? m_File->Read(out + got, 1, want) : 0;
    got += read;
    // Done when the request is met; otherwise the data ended, or the file did before the size its data
    // chunk claims (a truncated file): either way the sound goes back to its start.
    if (got == bytes && read == want) break;
    m_File->Seek(static_cast<int32_t>(m_DataStart), 0);
    if (!loop || (read == 0 && position == 0)) {
      // A sound that gives nothing from its very start would loop for ever without progress.
      end = true;
      break;
    }
  }
  return got;
}

uint32_t CAudioFileWAVE::GetFileSize() { return m_File ? m_File->GetSize() : 0; }

bool CAudioFileWAVE::IsOpen() { return m_File && m_File->IsOpen(); }

}  // namespace VuskGameSDK4th::Base::Sound
