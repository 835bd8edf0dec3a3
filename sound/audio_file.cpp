/*
 * Forwards sound reading to one decoder, created by Open and destroyed by Close. Without a decoder
 * the queries answer zero, false or null, so callers may ask at any time.
 */
#include "sound/audio_file.h"

#include <string>
#include <utility>

#include "base/auxiliary/path_functions.h"
#include "sound/audio_file_ogg.h"
#include "sound/audio_file_wave.h"
#include "sound/sound_file.h"

namespace VuskGameSDK4th::Base::Sound {

CAudioFile::~CAudioFile() { Close(); }

bool CAudioFile::Open(const char* name) {
  Close();
  m_OpenFailure.clear();
  if (!name) {
    m_OpenFailure = kNoSoundFile;
    return false;
  }
  std::string base;
  std::string extension;
  // Lowercasing the ASCII letters makes "THEME.OGG" reach the Ogg decoder too; a name without an
  // extension falls to the WAVE one.
  Auxiliary::SplitFileName(name, base, extension);
  for (char& c : extension)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (extension == "ogg")
    m_Decoder = std::make_unique<CAudioFileOGG>();
  else
    m_Decoder = std::make_unique<CAudioFileWAVE>();
  if (!m_Decoder->Open(name)) {
    // The reason must be copied before Close destroys the decoder that holds it.
    m_OpenFailure = m_Decoder->GetOpenFailure();
    Close();
    return false;
  }
  return true;
}

void CAudioFile::TakeOver(CAudioFile& other) {
  // Taking over itself would otherwise close the very decoder it is about to move.
  if (&other == this) return;
  Close();
  // The decoders hand themselves to their libraries as the data source, so the object moves as a whole.
  m_Decoder = std::move(other.m_Decoder);
}

// Repeated calls do nothing further, which Open, TakeOver and the destructor rely on.
void CAudioFile::Close() {
  if (m_Decoder) m_Decoder->Close();
  m_Decoder.reset();
}

double CAudioFile::GetLength() { return m_Decoder ? m_Decoder->GetLength() : 0.0; }
const WAVEFORMATEX* CAudioFile::GetFormat() { return m_Decoder ? m_Decoder->GetFormat() : nullptr; }
double CAudioFile::GetCurrentPos() { return m_Decoder ? m_Decoder->GetCurrentPos() : 0.0; }
bool CAudioFile::SetCurrentPos(double seconds) { return m_Decoder && m_Decoder->SetCurrentPos(seconds); }

uint32_t CAudioFile::Read(void* buffer, uint32_t bytes, bool loop, bool& end) {
  // Cleared first, so a closed file returns 0 bytes with `end` false, not as a finished sound.
  end = false;
  return m_Decoder ? m_Decoder->Read(buffer, bytes, loop, end) : 0;
}

uint32_t CAudioFile::GetFileSize() { return m_Decoder ? m_Decoder->GetFileSize() : 0; }
bool CAudioFile::IsOpen() { return m_Decoder && m_Decoder->IsOpen(); }
int CAudioFile::GetType() { return m_Decoder ? m_Decoder->GetType() : 0; }

}  // namespace VuskGameSDK4th::Base::Sound
